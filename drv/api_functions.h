// The reference entries of the exported functions and data that are no command
// function (sessions, discovery, commands by text, settings and init files, the
// error stack and its texts, threads and handlers, diagnostics, the exported
// tables), from their rows (drv/api_functions.def) and the text tables' rows.
// `make docs` writes them into docs/reference.md after the command families;
// `zq5082 describe NAME` prints one.
#pragma once

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/api_functions.def"
#include "drv/reference.h"
#include "scpi/catalogue.h"

namespace zq::reference {

struct ApiEntry {
    const char *section;
    const char *name;
    const char *result;           // "long", "void"; data: nullptr
    const char *convention;       // "ZQ_STDCALL", "ZQ_CDECL" or ""
    const char *params;           // "(unsigned long tmpInstrHandle)"
    const char *forwarder;        // "SetVxiInstrOpenDrvBasic" or nullptr
    const char *forwarderParams;  // its parameter list
    const char *does;
    const char *parameters;       // "name: what it is" lines
    const char *returns;
    bool blocked;                 // -10017 while m_workAttr is 3
    const char *example;
    const char *declaration;      // data only
};

// Each row against the header: a row whose type differs from the declaration
// (or names nothing the header declares) does not compile.
namespace api_check {
#define ZQ_API_CHECK_FN(section, name, result, convention, params, ...)                      \
    static_assert(std::is_same<decltype(&::name), result(convention *) params>::value,     \
                  #name ": the row's type differs from the header's declaration");
#define ZQ_API_CHECK_FWD(section, name, result, convention, params, forwarder, forwarderParams, ...) \
    static_assert(std::is_same<decltype(&::name), result(convention *) params>::value,             \
                  #name ": the row's type differs from the header's declaration");                 \
    static_assert(std::is_same<decltype(&::forwarder), long (*) forwarderParams>::value,            \
                  #forwarder ": the row's type differs from the header's declaration");
#define ZQ_API_CHECK_DATUM(section, name, type, ...)              \
    static_assert(std::is_same<decltype(::name), type>::value,   \
                  #name ": the row's type differs from the header's declaration");
ZQ_API_FUNCTION_ROWS(ZQ_API_CHECK_FN, ZQ_API_CHECK_FWD, ZQ_API_CHECK_DATUM)
#undef ZQ_API_CHECK_FN
#undef ZQ_API_CHECK_FWD
#undef ZQ_API_CHECK_DATUM
}  // namespace api_check

#define ZQ_API_ENTRY_FN(section, name, result, convention, params, does, parameters, returns, blocked, example) \
    {section, #name, #result, #convention, #params, nullptr, nullptr, does, parameters, returns, (blocked) != 0, \
     example, nullptr},
#define ZQ_API_ENTRY_FWD(section, name, result, convention, params, forwarder, forwarderParams, does, parameters, \
                         returns, blocked, example)                                                                \
    {section, #name, #result, #convention, #params, #forwarder, #forwarderParams, does, parameters, returns,      \
     (blocked) != 0, example, nullptr},
#define ZQ_API_ENTRY_DATUM(section, name, type, declaration, does, example) \
    {section, #name, nullptr, "", "", nullptr, nullptr, does, "", "", false, example, declaration},
inline const ApiEntry kApiEntries[] = {ZQ_API_FUNCTION_ROWS(ZQ_API_ENTRY_FN, ZQ_API_ENTRY_FWD, ZQ_API_ENTRY_DATUM)};
#undef ZQ_API_ENTRY_FN
#undef ZQ_API_ENTRY_FWD
#undef ZQ_API_ENTRY_DATUM

inline constexpr const char kTextTablesSection[] = "Text tables";

// A text for a table cell: a '|' escaped, so the cell keeps it.
inline std::string cell(const char *text) {
    std::string out;
    for (const char *p = text; *p; ++p) out += *p == '|' ? std::string("\\|") : std::string(1, *p);
    return out;
}

inline std::string apiSignature(const ApiEntry &e) {
    if (e.declaration) return e.declaration;
    return std::string(e.result) + " " + e.name + e.params;
}

// One entry in Markdown: what it is and does, its parameters, what it returns
// and an example first; how it is called and what blocks it last.
inline std::string apiEntry(const ApiEntry &e) {
    std::string out = "### " + std::string(e.name) + "\n\n`" + apiSignature(e) + "`\n\n" + e.does + "\n\n";
    out += "| | |\n|---|---|\n";
    for (const char *line = e.parameters; *line;) {
        const char *end = std::strchr(line, '\n');
        const std::string one = end ? std::string(line, end) : std::string(line);
        const std::size_t colon = one.find(": ");
        if (colon != std::string::npos) {
            out += "| `" + one.substr(0, colon) + "` | " + cell(one.substr(colon + 2).c_str()) + " |\n";
        }
        line = end ? end + 1 : line + one.size();
    }
    if (e.result && std::strcmp(e.result, "void") == 0) {
        out += "| returns | " + cell(e.returns) + " |\n";
    } else if (e.result) {
        out += "| returns | 0; " + cell(e.returns) + " |\n";
    }
    out += "| example | `" + cell(e.example) + "` |\n";
    if (std::strcmp(e.convention, "ZQ_STDCALL") == 0) {
        out += "| calling convention | `ZQ_STDCALL`: `__stdcall` in the 32-bit Windows DLL (\"stdcall (WINAPI)\" in "
               "LabVIEW) |\n";
    } else if (e.result) {
        out += "| calling convention | C (cdecl) |\n";
    }
    if (e.forwarder) {
        out += "| forwarder | `long " + std::string(e.forwarder) + e.forwarderParams +
               "`: the same on the current entry's session |\n";
    }
    if (e.blocked) out += "| work attribute | -10017, nothing done, while `m_workAttr` is 3 |\n";
    return out + "\n";
}

// The entry of a text table, from its row.
inline std::string textTableEntry(std::size_t index) {
    const Texts t = textsOfTable(static_cast<scpi::TextTableId>(index));
    std::string out = "### " + t.name + "\n\n`extern const char *" + t.name + "[]`\n\n";
    if (t.texts.empty()) {
        out += "Holds only the end marker \"\".\n\n";
    } else {
        out += "The texts a store index names, in index order, then \"\" as the end marker. A program may "
               "overwrite an entry; the driver reads any value a client put there without reading past the "
               "table.\n\n";
    }
    out += "| | |\n|---|---|\n";
    if (!t.texts.empty()) {
        std::string texts;
        for (std::size_t i = 0; i < t.texts.size(); ++i) texts += (i ? ", " : "") + std::to_string(i) + " `" + t.texts[i] + "`";
        out += "| texts | " + cell(texts.c_str()) + " |\n";
    }
    std::string sent;
    for (const scpi::Command &c : scpi::kCommands) {
        for (int i = 0; i < c.operandCount(); ++i) {
            const scpi::Operand &o = c.operands[i];
            const bool indexes = o.kind == scpi::OperandKind::Bool || o.kind == scpi::OperandKind::Enum ||
                                 o.kind == scpi::OperandKind::Unit;
            if (indexes && static_cast<std::size_t>(o.table) == index) {
                sent += (sent.empty() ? "" : ", ") + std::string("`") + scpiText(c.text) + "` (command " +
                        std::to_string(c.id) + ")";
                break;
            }
        }
    }
    if (!sent.empty()) out += "| sent by | " + sent + " |\n";
    out += "| example | `printf(\"%s\\n\", " + t.name + "[0]);` |\n\n";
    return out;
}

// Every entry, a section heading before each section's first.
inline std::string apiSections() {
    std::string out;
    const char *section = nullptr;
    for (const ApiEntry &e : kApiEntries) {
        if (!section || std::strcmp(section, e.section) != 0) {
            section = e.section;
            out += "## " + std::string(section) + "\n\n";
        }
        out += apiEntry(e);
    }
    out += "## " + std::string(kTextTablesSection) + "\n\n";
    for (std::size_t i = 0; i < scpi::kTextTableCount; ++i) out += textTableEntry(i);
    return out;
}

}  // namespace zq::reference
