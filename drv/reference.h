// The reference entry of a command function, from its registry row, the
// catalogue, the store's rows (default, limits and the slot's facts: unit,
// names, description) and the settings order (place). `make docs` writes every entry into docs/reference.md and
// docs/reference.html; `zq5082 describe NAME` prints one. The pop-up text is
// handed over in UTF-8 by the caller, who knows how its literals were compiled.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "drv/registry.h"
#include "drv/settings_table.h"
#include "drv/store_slots.def"
#include "scpi/catalogue.h"

namespace zq::reference {

struct Limits {
    bool known = false;
    double value = 0, upper = 0, lower = 0;
};

// The default and limits the store's rows give a number slot.
inline Limits limitsOf(const char *slot) {
    Limits l;
    auto row = [&](const char *name, double value, double upper, double lower) {
        if (std::strcmp(name, slot) == 0) l = Limits{true, value, upper, lower};
    };
    auto plain = [&](const char *name, double value) {
        if (std::strcmp(name, slot) == 0) l = Limits{true, value, value, value}, l.known = false;
    };
#define ZQ_REF_TRIPLE(name, value, upper, lower) row(#name, value, upper, lower);
#define ZQ_REF_PLAIN(name, value) plain(#name, value);
    ZQ_NUMBER_SLOTS(ZQ_REF_TRIPLE, ZQ_REF_TRIPLE, ZQ_REF_TRIPLE, ZQ_REF_TRIPLE, ZQ_REF_PLAIN, ZQ_REF_TRIPLE)
#undef ZQ_REF_TRIPLE
#undef ZQ_REF_PLAIN
    return l;
}

inline std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.12g", v);
    return text;
}

// A command's text as code: the line end and any control byte escaped.
inline std::string scpiText(const char *text) {
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p == '\n') out += "\\n";
        else if (*p == '|') out += "\\|";
        else out += *p;
    }
    return out;
}

// What each kind does, and the codes it can return besides 0.
struct KindText {
    const char *does;
    const char *codes;
};

inline KindText kindText(registry::Kind kind) {
    using registry::Kind;
    const char *const common = "-10017 while `m_workAttr` is 3; `VI_ERROR_INV_OBJECT` for a handle that is no open "
                               "session, after storing (with no instrument open, handle 0 stores and gives 0); "
                               "the VISA status of a failed write";
    const char *const action = "-10017 while `m_workAttr` is 3; `VI_ERROR_INV_OBJECT` for a handle that is no open "
                               "session; the VISA status of a failed write";
    const char *const number = "-10004 for a reply that does not start with a number (the caller's variable and the "
                               "slot unchanged); -10017 while `m_workAttr` is 3; -10022 for a null pointer; "
                               "`VI_ERROR_INV_OBJECT` for a handle that is no open session; the VISA status of a "
                               "failed write or read (`VI_ERROR_TMO`)";
    const char *const query = "-10017 while `m_workAttr` is 3; -10022 for a null pointer; `VI_ERROR_INV_OBJECT` for "
                              "a handle that is no open session; the VISA status of a failed write or read "
                              "(`VI_ERROR_TMO`)";
    switch (kind) {
    case Kind::SetReal:
    case Kind::SetInt:
    case Kind::SetUInt:
    case Kind::SetU16:
        return {"Clamps the value to the slot's limits, stores it and sends the command.", common};
    case Kind::SetPair:
        return {"Clamps each value to its own slot's limits, stores both and sends one command.", common};
    case Kind::SetPlain: return {"Stores the value (no limits) and sends the command.", common};
    case Kind::SetBool:
    case Kind::SetEnum:
        return {"Stores the index of one of the command's texts and sends that text.",
                "-10003 for an index outside the texts; -10017 while `m_workAttr` is 3; `VI_ERROR_INV_OBJECT` for a "
                "handle that is no open session, after storing (with no instrument open, handle 0 stores and gives "
                "0); the VISA status of a failed write"};
    case Kind::SetString:
        return {"Stores the text in its field and sends it.",
                "-10022 for a null pointer; for an address, -10003 for a `;` or a byte outside printable ASCII and "
                "-10001 for a text longer than the field; -10017 while `m_workAttr` is 3; `VI_ERROR_INV_OBJECT`; the "
                "VISA status of a failed write"};
    case Kind::Exec: return {"Sends the command.", action};
    case Kind::QurReal:
    case Kind::QurInt:
    case Kind::QurUInt:
    case Kind::QurU16:
    case Kind::QurPlainInt:
    case Kind::QurPlainShort:
    case Kind::QurBool:
    case Kind::QurNumber:
        return {"Sends the query, reads the number of the reply into the caller's variable and the slot; a failed "
                "query shows its pop-up text.",
                number};
    case Kind::QurSlotShort:
        return {"Sends the query, reads the reply into the 32-bit slot and gives the caller its low bits.", number};
    case Kind::QurEnum:
        return {"Sends the query and gives the index of the command's text the reply names (carriage returns and "
                "blanks ending the reply aside).",
                "-10004 for a reply that names none of the texts; -10017 while `m_workAttr` is 3; -10022 for a null "
                "pointer; `VI_ERROR_INV_OBJECT`; the VISA status of a failed write or read"};
    case Kind::QurString: return {"Sends the query and gives the reply's first word (at most 255 bytes).", query};
    case Kind::QurWholeReply: return {"Sends the query and gives the whole reply line.", query};
    case Kind::QurList:
        return {"Sends the query and gives every value of the reply (up to 1601) in the caller's array and the list.",
                "-10000 when memory runs out; -10017 while `m_workAttr` is 3; -10022 for a null pointer; "
                "`VI_ERROR_INV_OBJECT`; the VISA status of a failed write or read"};
    case Kind::SetCount:
        return {"Stores the list's point count (clamped to its limits); sends nothing.", "-10017 while `m_workAttr` is 3"};
    case Kind::SetLists:
        return {"Stores the count, then sends the frequency, power and dwell lists as three lines, pausing 1 s after "
                "each.",
                "-10003 for a NaN or an infinity among the points sent; -10022 for a null list; -10017 while `m_workAttr` is 3; "
                "`VI_ERROR_INV_OBJECT`; the VISA status of a failed write"};
    }
    return {"", ""};
}

struct Texts {
    std::string name;                // "scpiStrPowAlcBand"
    std::vector<std::string> texts;  // before the end marker
};

// A text table as its row gives it (not as a client may have changed it).
inline Texts textsOfTable(scpi::TextTableId id) {
    Texts out;
    std::size_t i = 0;
#define ZQ_REF_TABLE(stem, ...)                                                   \
    if (i++ == static_cast<std::size_t>(id)) {                                    \
        const char *const texts[] = {__VA_ARGS__};                                \
        out.name = "scpiStr" #stem;                                               \
        for (std::size_t k = 0; k + 1 < sizeof texts / sizeof texts[0]; ++k) out.texts.push_back(texts[k]); \
    }
    ZQ_SCPI_TEXT_TABLES(ZQ_REF_TABLE)
#undef ZQ_REF_TABLE
    return out;
}

// The texts of the Bool or Enum slot an entry reads or writes, from the
// command that sends the slot; an empty name for none.
inline Texts textsOf(const registry::Entry &e) {
    if (std::strcmp(e.slotTable, "zq5082Bool") != 0 && std::strcmp(e.slotTable, "zq5082Enum") != 0) return {};
    const scpi::OperandKind kind =
        std::strcmp(e.slotTable, "zq5082Bool") == 0 ? scpi::OperandKind::Bool : scpi::OperandKind::Enum;
    for (const scpi::Command &c : scpi::kCommands) {
        for (const scpi::Operand &o : c.operands) {
            if (o.kind == kind && std::strcmp(o.slot, e.slot) == 0) return textsOfTable(o.table);
        }
    }
    return {};
}

// The setting whose slot the entry reads or writes, or nullptr.
inline const settings::Row *settingOf(const registry::Entry &e) {
    if (!e.slotAddress) return nullptr;
    for (const settings::Row &r : settings::rows()) {
        if (r.slot == e.slotAddress) return &r;
    }
    return nullptr;
}

inline std::string signatureOf(const registry::Entry &e) {
    std::string params = std::string(e.params).substr(1, std::strlen(e.params) - 2);
    std::string api = e.handle ? "unsigned long tmpInstrHandle" : "";
    if (!params.empty()) api += (api.empty() ? "" : ", ") + params;
    return std::string("long ") + e.name + "(" + (api.empty() ? "void" : api) + ")";
}

// The function in one line for the header: what it is, its unit and range,
// or its texts.
inline std::string oneLine(const registry::Entry &e) {
    std::string line = std::string(registry::kindName(e.kind)) + ": " + e.description;
    const std::string unit = e.unit[0] ? std::string(" ") + e.unit : "";
    const Limits l = std::strcmp(e.slotTable, "zq5082Number") == 0 ? limitsOf(e.slot) : Limits{};
    if (l.known) {
        line += "; " + number(l.lower) + " to " + number(l.upper) + unit + ", default " + number(l.value) + unit;
    } else if (!unit.empty()) {
        line += ";" + unit;
    }
    const Texts t = textsOf(e);
    for (std::size_t i = 0; i < t.texts.size(); ++i) {
        line += (i ? ", " : "; ") + std::to_string(i) + " " + (t.texts[i].empty() ? "\"\"" : t.texts[i]);
    }
    // Kept a comment whatever a text holds.
    for (std::size_t at = line.find("*/"); at != std::string::npos; at = line.find("*/")) line.replace(at, 2, "* /");
    return line;
}

// The codes a kind returns, without the work attribute's, which the entry
// names last among the internals.
inline std::string userCodes(const char *codes) {
    std::string out = codes;
    const std::string work = "-10017 while `m_workAttr` is 3";
    const std::size_t at = out.find(work);
    if (at == std::string::npos) return out;
    if (out.compare(at + work.size(), 2, "; ") == 0) out.erase(at, work.size() + 2);
    else if (at >= 2 && out.compare(at - 2, 2, "; ") == 0) out.erase(at - 2, work.size() + 2);
    else out.erase(at, work.size());
    return out;
}

// One function's entry in Markdown: what it does, its SCPI, range, unit and
// texts, its names and codes first; the internals (kind, slot, settings order,
// forwarder, error site, work attribute) last.
inline std::string entry(const registry::Entry &e, const std::string &popupUtf8) {
    std::string out = "### " + std::string(e.name) + "\n\n`" + signatureOf(e) + "`\n\n";
    const KindText k = kindText(e.kind);
    std::string what = e.description;
    if (!what.empty()) what[0] = static_cast<char>(what[0] >= 'a' && what[0] <= 'z' ? what[0] - 'a' + 'A' : what[0]);
    out += what + ". " + std::string(k.does) + "\n\n| | |\n|---|---|\n";
    for (int i = 0; i < e.idCount && i < 3; ++i) {
        const int id = scpi::idOf(e.ids[i]);
        out += "| SCPI | `" + scpiText(scpi::kCommands[id].text) + "` (command " + std::to_string(id) + ") |\n";
    }
    const settings::Row *setting = settingOf(e);
    const std::string unit = e.unit[0] ? std::string(" ") + e.unit : "";
    if (std::strcmp(e.slotTable, "zq5082Number") == 0) {
        const Limits l = limitsOf(e.slot);
        if (l.known) {
            out += "| range | " + number(l.lower) + " to " + number(l.upper) + unit + ", default " + number(l.value) +
                   unit + " |\n";
        }
    }
    if (!unit.empty()) out += "| unit | " + unit.substr(1) + " |\n";
    const Texts t = textsOf(e);
    if (!t.name.empty()) {
        std::string texts;
        for (std::size_t i = 0; i < t.texts.size(); ++i) texts += (i ? ", " : "") + std::to_string(i) + " `" + t.texts[i] + "`";
        out += "| texts | " + texts + " (`" + t.name + "`) |\n";
    }
    if (e.friendly[0] || e.words[0]) {
        std::string names;
        if (e.friendly[0]) names += "Python `" + std::string(e.friendly) + "`";
        if (e.words[0]) names += std::string(names.empty() ? "" : "; ") + "`zq5082 " + e.words + "`";
        out += "| named | " + names + " |\n";
    }
    const std::string codes = userCodes(k.codes);
    out += "| returns | 0" + (codes.empty() ? std::string() : "; " + codes) + " |\n";
    if (!popupUtf8.empty()) out += "| pop-up | " + popupUtf8 + " |\n";
    out += "| kind | " + std::string(registry::kindName(e.kind)) + " (" + e.family + ") |\n";
    if (e.slot[0]) out += "| slot | `" + std::string(e.slotTable) + "." + e.slot + "`" + (unit.empty() ? "" : " (" + unit.substr(1) + ")") + " |\n";
    if (setting) {
        std::size_t place = 0;
        const std::vector<settings::Row> &rows = settings::rows();
        while (place < rows.size() && &rows[place] != setting) ++place;
        // The setting it follows rather than a number: a setting added to the
        // order changes its own entries and those of the one after it, no more.
        const std::string after = place == 0 ? std::string("first") : "after `" + std::string(rows[place - 1].name) + "`";
        out += "| settings order | " + after + " |\n";
    }
    if (e.forwarder) {
        std::string params = std::string(e.params).substr(1, std::strlen(e.params) - 2);
        out += "| forwarder | `long " + std::string(e.forwarder) + "(" + (params.empty() ? "void" : params) +
               ")` |\n";
    }
    out += "| error site | `ZQ5082drv` line " + std::to_string(e.site);
    if (e.forwarderSite) out += "; its forwarder line " + std::to_string(e.forwarderSite);
    out += " |\n";
    if (codes != k.codes) out += "| work attribute | -10017, nothing done, while `m_workAttr` is 3 |\n";
    return out + "\n";
}

}  // namespace zq::reference
