// The line editor's module: libedit's readline interface behind the table of
// cli/shell_editor.h.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <editline/readline.h>

#include "cli/shell_editor.h"

namespace {

Zq5082Complete m_complete = nullptr;
std::vector<std::string> m_candidates;
std::size_t m_next = 0;

void addCandidate(void *sink, const char *text) {
    if (text) static_cast<std::vector<std::string> *>(sink)->emplace_back(text);
}

// One candidate per call, as readline asks for them; null when they are used up.
char *nextCandidate(const char *, int state) {
    if (state == 0) m_next = 0;
    while (m_next < m_candidates.size()) {
        const std::string &c = m_candidates[m_next++];
        char *copy = static_cast<char *>(std::malloc(c.size() + 1));
        if (!copy) return nullptr;
        std::memcpy(copy, c.c_str(), c.size() + 1);
        return copy;
    }
    return nullptr;
}

char **complete(const char *text, int start, int end) {
    (void)end;
    m_candidates.clear();
    if (m_complete && rl_line_buffer) {
        const std::size_t length = std::strlen(rl_line_buffer);
        const std::size_t at = start < 0 ? 0 : static_cast<std::size_t>(start) > length ? length : static_cast<std::size_t>(start);
        const std::string before(rl_line_buffer, at);
        m_complete(before.c_str(), text ? text : "", addCandidate, &m_candidates);
    }
    // No file names in place of commands: nothing matched is nothing offered.
    rl_attempted_completion_over = 1;
    if (m_candidates.empty()) return nullptr;
    return rl_completion_matches(text ? text : "", nextCandidate);
}

char *readLine(const char *prompt) { return readline(prompt); }
void freeLine(char *line) { std::free(line); }
void addLine(const char *line) { add_history(line); }
void setCompleter(Zq5082Complete c) {
    m_complete = c;
    rl_attempted_completion_function = c ? complete : nullptr;
}

const Zq5082EditorOps m_ops = {readLine, freeLine, addLine, setCompleter};

}  // namespace

extern "C" __attribute__((visibility("default"))) const Zq5082EditorOps *zq5082_editor_entry(int abi) {
    return abi == ZQ5082_EDITOR_ABI ? &m_ops : nullptr;
}
