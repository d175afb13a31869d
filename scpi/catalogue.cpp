// The catalogue: one row per command id, those of scpi/catalogue.def (0 to 244)
// and then those of the settings declared whole in rows/settings.def.
#include "scpi/catalogue.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "scpi/format.h"

namespace zq::scpi {
namespace {

static_assert(sizeof kCommands / sizeof kCommands[0] == kCommandCount, "one row per command id");

constexpr bool fits(OperandKind kind, char type) {
    switch (type) {
    case 'f': return kind == OperandKind::Real;
    case 'd':
        return kind == OperandKind::Int32 || kind == OperandKind::UInt32 || kind == OperandKind::UInt16;
    case 's':
        return kind == OperandKind::Bool || kind == OperandKind::Enum || kind == OperandKind::Unit ||
               kind == OperandKind::Text;
    default: return false;
    }
}

constexpr bool endsWith(const char *text, const char *tail) {
    std::size_t n = 0, m = 0;
    while (text[n]) ++n;
    while (tail[m]) ++m;
    if (m > n) return false;
    for (std::size_t i = 0; i < m; ++i)
        if (text[n - m + i] != tail[i]) return false;
    return true;
}

constexpr bool hasChar(const char *text, char c) {
    for (; *text; ++text)
        if (*text == c) return true;
    return false;
}

// A list entry is one real conversion followed by plain unit text.
constexpr bool isListEntry(const char *entry) {
    if (!entry || entry[0] != '%') return false;
    Conversion first = parseConversion(entry);
    if (first.type != 'f') return false;
    return !hasChar(entry + first.length, '%');
}

// What the builder relies on, checked when the library is compiled: the
// operands match the text's conversions one by one, kind for kind.
constexpr bool rowIsSound(const Command &row, int id) {
    if (row.id != id) return false;
    if (row.query != endsWith(row.text, "?;\n")) return false;
    int used = 0;
    for (const char *p = row.text; *p; ++p) {
        if (*p != '%') continue;
        Conversion conversion = parseConversion(p);
        if (conversion.type == '?') return false;
        if (conversion.type != '%') {
            if (used == kMaxOperands || !fits(row.operands[used].kind, conversion.type)) return false;
            ++used;
        }
        p += conversion.length - 1;
    }
    if (row.operands[0].kind == OperandKind::List)
        return used == 0 && row.operandCount() == 1 && isListEntry(row.operands[0].entry) &&
               !hasChar(row.text, '\n');
    return used == row.operandCount() && endsWith(row.text, ";\n");
}

constexpr bool catalogueIsSound() {
    for (int id = 0; id < kCommandCount; ++id)
        if (!rowIsSound(kCommands[id], id)) return false;
    return true;
}

static_assert(catalogueIsSound(), "a row's operands do not match its text");

}  // namespace

const Command *command(long id) {
    return id >= 0 && id < kCommandCount ? &kCommands[id] : nullptr;
}

const Command *commands() { return kCommands; }

}  // namespace zq::scpi
