// Line editing for zq5082 shell at a terminal. libedit (and what it links:
// libtinfo, libbsd, libmd) is linked into a module of its own
// (zq5082-edit.so, beside the program in the build, in LIBDIR/zq5082 once
// installed), loaded by the shell when its input is a terminal: every other
// command, and a shell reading a pipe, starts without them.
#pragma once

#include <string>
#include <vector>

// The module's one entry, looked up by name.
#define ZQ5082_EDITOR_ENTRY "zq5082_editor_entry"
#define ZQ5082_EDITOR_ABI 1

extern "C" {
// Gives the candidates for the word under the cursor: `before` is the line up
// to the start of that word, `word` what is typed of it; add(sink, text) once
// per candidate.
typedef void (*Zq5082Complete)(const char *before, const char *word, void (*add)(void *sink, const char *text),
                               void *sink);

struct Zq5082EditorOps {
    char *(*readLine)(const char *prompt);  // the line (the caller frees it with freeLine); null at the end
    void (*freeLine)(char *line);
    void (*addHistory)(const char *line);
    void (*setCompleter)(Zq5082Complete complete);
};

typedef const struct Zq5082EditorOps *(*Zq5082EditorEntry)(int abi);
}

namespace zqcli {

// The editor's operations, the module loaded on the first call; null where
// there is none (a build without libedit, the module missing: *why says).
const Zq5082EditorOps *lineEditor(std::string *why);

}  // namespace zqcli
