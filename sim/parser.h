// Splits one SCPI program message into program units: header, query mark and parameters.
// Pure text handling: no I/O, no knowledge of the command tree.
#ifndef ZQSIM_PARSER_H
#define ZQSIM_PARSER_H

#include <string>
#include <string_view>
#include <vector>

#include "sim/errors.h"

namespace zqsim {

// One mnemonic of a header: "SOURce1" gives name "SOURCE" with suffix 1.
struct HeaderNode {
    std::string name;     // upper case, without the numeric suffix
    int suffix = 0;       // the numeric suffix, 0 when absent
    bool hasSuffix = false;
};

struct ProgramUnit {
    Error error = Error::NoError;      // SyntaxError when the unit could not be read
    bool common = false;              // "*IDN?" and friends
    bool absolute = false;            // header began with ':'
    bool query = false;               // header ended with '?'
    std::vector<HeaderNode> nodes;    // for a common command: one node, "IDN"
    std::vector<std::string> params;  // each parameter's text, trimmed; quotes kept
    std::string text;                 // the unit as received, for diagnostics
};

// Splits a message (without its line feed) at the semicolons outside quoted strings.
// Empty units, as a trailing ';' leaves, are skipped.
std::vector<ProgramUnit> splitMessage(std::string_view message);

// True for a parameter written as a quoted string ('...' or "...").
bool isQuoted(std::string_view param);

// The content of a quoted string, with doubled quotes made single.
std::string unquote(std::string_view param);

// Compares a word with a mnemonic written in SCPI case notation ("FREQuency"): the word
// matches the short form (the leading part that is not lower case) or the whole long
// form, in any letter case.
bool mnemonicMatches(std::string_view word, std::string_view mnemonic);

// The short form of a mnemonic ("FREQuency" gives "FREQ").
std::string shortForm(std::string_view mnemonic);

}  // namespace zqsim

#endif
