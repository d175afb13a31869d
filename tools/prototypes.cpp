// Writes what other languages need to know of the command functions, from
// the registry of the family rows, or checks that it is current:
//
//   zq5082_prototypes                          print the header block
//   zq5082_prototypes --check HEADER           exit 1 unless HEADER holds exactly that block
//   zq5082_prototypes --write HEADER           replace the block in HEADER
//   zq5082_prototypes --check-python FILE      the same for the Python package's table
//   zq5082_prototypes --write-python FILE
//   zq5082_prototypes --check-python-settings FILE   the same for its table of the settings
//   zq5082_prototypes --write-python-settings FILE
//
// The header's block lies between "/* BEGIN command families */" and
// "/* END command families */" (its store block is zq5082_store_header's); the
// Python tables are whole files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "drv/reference.h"
#include "tools/file_text.h"
#include "drv/registry.h"
#include "drv/settings_table.h"

namespace {

// "(double tmpFreqCw)" without its parentheses.
std::string inner(const char *params) {
    std::string p(params);
    if (p.size() >= 2 && p.front() == '(' && p.back() == ')') p = p.substr(1, p.size() - 2);
    return p;
}

std::string block() {
    std::ostringstream out;
    const char *family = nullptr;
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const zq::registry::Entry &e = zq::registry::entries()[i];
        if (!family || std::strcmp(family, e.family) != 0) {
            if (family) out << "\n";
            family = e.family;
            out << "/* " << family << " */\n";
        }
        const std::string params = inner(e.params);
        std::string api = e.handle ? "unsigned long tmpInstrHandle" : "";
        if (!params.empty()) api += (api.empty() ? "" : ", ") + params;
        if (api.empty()) api = "void";
        out << "/* " << zq::reference::oneLine(e) << " */\n";
        out << "ZQ_API long ZQ_STDCALL " << e.name << "(" << api << ");\n";
        if (e.forwarder) out << "ZQ_API long " << e.forwarder << "(" << (params.empty() ? "void" : params) << ");\n";
    }
    return out.str();
}

// The value type of the Python table, from what the row's call adapter takes
// and gives.
std::string valueTypeOf(const zq::registry::Signature &s) {
    using zq::registry::Output;
    if (s.lists > 0) return "lists";
    if (s.numbers == 2) return "double_pair";
    if (s.text || s.output == Output::Text) return "text";
    if (s.output == Output::List) return "double_array";
    if (s.numbers == 0 && s.output == Output::None) return "none";
    const std::string c = s.cType;
    return c.rfind("unsigned ", 0) == 0 ? "u" + c.substr(std::strlen("unsigned ")) : c;
}

// The ctypes type of a value the call adapter takes or gives.
std::string ctypesOf(const char *cType) {
    const std::string c = cType;
    if (c == "char *") return "c_char_p";
    return "c_" + (c.rfind("unsigned ", 0) == 0 ? "u" + c.substr(std::strlen("unsigned ")) : c);
}

// How the package calls a function, from its call adapter's signature: the
// ctypes of the values it takes, and what it gives ("text", "list", a ctypes
// type, or None); a function that takes the lists is ("lists",).
std::string pythonCall(const zq::registry::Signature &s) {
    using zq::registry::Output;
    std::vector<std::string> taken;
    if (s.lists > 0) taken.push_back("\"lists\"");
    for (int k = 0; k < s.numbers; ++k) taken.push_back("\"" + ctypesOf(s.cType) + "\"");
    if (s.text) taken.push_back("\"c_char_p\"");
    std::string takes;
    for (const std::string &t : taken) takes += (takes.empty() ? "" : ", ") + t;
    if (taken.size() == 1) takes += ",";
    const std::string gives = s.output == Output::Text     ? "\"text\""
                              : s.output == Output::List   ? "\"list\""
                              : s.output == Output::Number ? "\"" + ctypesOf(s.cType) + "\""
                                                           : "None";
    return "((" + takes + "), " + gives + ")";
}

// A Python string literal of ASCII text (anything else escaped).
std::string pyString(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A Python float literal that reads back as the same double.
std::string pyFloat(double v) {
    char text[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    std::string out = text;
    if (out.find_first_of(".eni") == std::string::npos) out += ".0";
    return out;
}

// The default a switch or a choice takes at initialisation, from its slot's row;
// false for a slot the initialisation leaves alone.
bool smallDefault(const char *table, const char *slot, double *value) {
    bool found = false;
    auto row = [&](const char *name, double d) {
        if (std::strcmp(name, slot) == 0) *value = d, found = true;
    };
#define ZQ_PROTO_SMALL(name, d) row(#name, d);
#define ZQ_PROTO_KEPT(name)
    if (std::strcmp(table, "zq5082Bool") == 0) {
        ZQ_BOOL_SLOTS(ZQ_PROTO_SMALL, ZQ_PROTO_KEPT)
    } else if (std::strcmp(table, "zq5082Enum") == 0) {
        ZQ_ENUM_SLOTS(ZQ_PROTO_SMALL, ZQ_PROTO_KEPT)
    }
#undef ZQ_PROTO_SMALL
#undef ZQ_PROTO_KEPT
    return found;
}

// What the package says of a function: its slot's unit, range and default,
// its description, friendly name, whether it is a switch (off or on) and its
// texts; keys absent where they do not apply.
std::string pythonInfo() {
    std::ostringstream out;
    out << "\n# name: what the function's docstring and messages say of it (see zq5082._docs)\nINFO = {\n";
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const zq::registry::Entry &e = zq::registry::entries()[i];
        std::vector<std::string> items;
        if (e.unit[0]) items.push_back("\"unit\": " + pyString(e.unit));
        if (std::strcmp(e.slotTable, "zq5082Number") == 0) {
            const zq::reference::Limits l = zq::reference::limitsOf(e.slot);
            if (l.known) {
                items.push_back("\"lower\": " + pyFloat(l.lower));
                items.push_back("\"upper\": " + pyFloat(l.upper));
                items.push_back("\"default\": " + pyFloat(l.value));
            }
        }
        items.push_back("\"description\": " + pyString(e.description));
        if (e.friendly[0]) items.push_back("\"friendly\": " + pyString(e.friendly));
        if (e.kind == zq::registry::Kind::SetBool || e.kind == zq::registry::Kind::QurBool)
            items.push_back("\"switch\": True");
        const zq::reference::Texts t = zq::reference::textsOf(e);
        if (!t.name.empty()) {
            std::string texts;
            for (const std::string &x : t.texts) texts += (texts.empty() ? "" : ", ") + pyString(x);
            items.push_back("\"texts\": [" + texts + "]");
            double d = 0;
            if (smallDefault(e.slotTable, e.slot, &d)) items.push_back("\"default\": " + pyFloat(d));
        }
        out << "    " << pyString(e.name + std::strlen("ZQ5082_")) << ": {";
        for (std::size_t k = 0; k < items.size(); ++k) out << (k ? ", " : "") << items[k];
        out << "},\n";
    }
    out << "}\n";
    return out.str();
}

// The Python package's tables: what a binding needs to call every function.
std::string pythonTable() {
    std::ostringstream functions, calls;
    functions << "# Generated from the driver's family rows by `make prototypes`; do not edit.\n"
                 "# name: (role, value type, takes the instrument handle, forwarder or None)\n"
                 "# role is \"set\", \"query\" or \"exec\"; value types: double, long, ulong, ushort,\n"
                 "# short, text, double_array, lists, double_pair, none, other (see zq5082._calls).\n"
                 "FUNCTIONS = {\n";
    calls << "\n# name: (ctypes of the values taken, what a query gives)\nCALLS = {\n";
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const zq::registry::Entry &e = zq::registry::entries()[i];
        const char *role = e.isQuery() ? "query" : e.type == zq::registry::ValueType::None ? "exec" : "set";
        const std::string name = "    \"" + std::string(e.name + std::strlen("ZQ5082_")) + "\": ";
        functions << name << "(\"" << role << "\", \"" << valueTypeOf(e.signature) << "\", "
                  << (e.handle ? "True" : "False") << ", "
                  << (e.forwarder ? "\"" + std::string(e.forwarder) + "\"" : std::string("None")) << "),\n";
        calls << name << pythonCall(e.signature) << ",\n";
    }
    functions << "}\n";
    calls << "}\n";
    return functions.str() + calls.str() + pythonInfo();
}

// The Python package's table of the instrument's setup, where each value lies
// in the exported store.
std::string pythonSettings() {
    std::ostringstream out;
    out << "# Generated from drv/settings_order.def by `make prototypes`; do not edit.\n"
           "# Every setting the init file carries, in the order they are applied:\n"
           "# (name, store table, byte offset of the value in it, type, unit, decimals\n"
           "# the instrument is sent, read back, applied, held in the file as a whole number).\n"
           "# type: double, int32, uint16 or list (1601 doubles; NaN ends a list read from\n"
           "# the instrument).\n"
           "SETTINGS = (\n";
    struct Table {
        const char *name;
        const void *base;
        std::size_t size;
    } tables[] = {{"zq5082Number", &zq5082Number, sizeof zq5082Number},
                  {"zq5082Bool", &zq5082Bool, sizeof zq5082Bool},
                  {"zq5082Enum", &zq5082Enum, sizeof zq5082Enum}};
    for (const zq::settings::Row &r : zq::settings::rows()) {
        const char *table = "?";
        std::size_t offset = 0;
        for (const Table &t : tables) {
            const char *base = static_cast<const char *>(t.base);
            const char *slot = static_cast<const char *>(r.slot);
            if (slot >= base && slot < base + t.size) {
                table = t.name;
                offset = static_cast<std::size_t>(slot - base);
            }
        }
        const char *type = r.type == zq::registry::SlotType::Double   ? "double"
                           : r.type == zq::registry::SlotType::List   ? "list"
                           : r.type == zq::registry::SlotType::Int32  ? "int32"
                                                                      : "uint16";
        out << "    (\"" << r.name << "\", \"" << table << "\", " << offset << ", \"" << type << "\", \"" << r.unit
            << "\", " << r.decimals << ", " << (r.query ? "True" : "False") << ", " << (r.set ? "True" : "False")
            << ", " << (r.fileWhole ? "True" : "False") << "),\n";
    }
    out << ")\n";
    return out.str();
}


}  // namespace

int checkOrWrite(bool write, const char *path, const std::string &current, const std::string &generated,
                 const std::function<std::string()> &updated) {
    if (current == generated) return 0;
    if (!write) {
        std::cerr << path << ": differs from the rows; run `make prototypes`\n";
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << updated();
    return out ? 0 : 1;
}

int main(int argc, char **argv) {
    if (argc == 1) {
        std::cout << block();
        return 0;
    }
    const std::string mode = argv[1];
    if (argc != 3 || (mode != "--check" && mode != "--write" && mode != "--check-python" && mode != "--write-python" &&
                      mode != "--check-python-settings" && mode != "--write-python-settings")) {
        std::cerr << "usage: zq5082_prototypes [--check|--write HEADER] [--check-python|--write-python FILE]\n"
                     "                         [--check-python-settings|--write-python-settings FILE]\n";
        return 2;
    }
    const bool write = mode.rfind("--write", 0) == 0;
    std::string text;
    if (mode == "--check-python-settings" || mode == "--write-python-settings") {
        if (!zqtools::readFile(argv[2], &text)) text.clear();
        const std::string generated = pythonSettings();
        return checkOrWrite(write, argv[2], text, generated, [&] { return generated; });
    }
    if (mode == "--check-python" || mode == "--write-python") {
        if (!zqtools::readFile(argv[2], &text)) text.clear();
        const std::string generated = pythonTable();
        return checkOrWrite(write, argv[2], text, generated, [&] { return generated; });
    }
    if (!zqtools::readFile(argv[2], &text)) {
        std::cerr << argv[2] << ": cannot read\n";
        return 2;
    }
    std::size_t from = 0, end = 0;
    if (!zqtools::findBlock(argv[2], text, "/* BEGIN command families */", "/* END command families */",
                            "command families", &from, &end))
        return 2;
    const std::string generated = block();
    return checkOrWrite(write, argv[2], text.substr(from, end - from), generated, [&] {
        std::string updated = text;
        updated.replace(from, end - from, generated);
        return updated;
    });
}
