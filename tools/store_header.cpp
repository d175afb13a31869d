// Writes the store's structs and the text tables' declarations of the public
// header from their rows (drv/store_slots.def, scpi/text_tables.h and the
// settings declared whole in rows/settings.def), or checks that the header
// holds them:
//
//   zq5082_store_header                  print the blocks
//   zq5082_store_header --check HEADER   exit 1 unless HEADER holds exactly those blocks
//   zq5082_store_header --write HEADER   replace the blocks in HEADER
//
// The store's structs lie between "/* BEGIN store */" and "/* END store */",
// the declarations of the text tables between "/* BEGIN scpiStr tables */" and
// "/* END scpiStr tables */". The tool reads nothing but the rows: the
// library's sources need the header it writes.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "drv/store_slots.def"
#include "scpi/text_tables.h"
#include "tools/file_text.h"

namespace {

constexpr const char *kAddedFieldsMark = "    /* the settings declared whole (rows/settings.def) */";

// The store's structs, field by field from the slot rows.
std::string storeBlock() {
    std::ostringstream out;
    auto field = [&out](const char *type, const std::string &name) {
        std::string t = type;
        t.resize(std::max<std::size_t>(t.size() + 1, 9), ' ');
        out << "    " << t << name << ";\n";
    };
#define ZQ_H_SKIP(...)
#define ZQ_H_REAL(slot, ...) field("double", #slot "[3]");
#define ZQ_H_INT(slot, ...) field("int32_t", #slot "[3]");
#define ZQ_H_UINT(slot, ...) field("uint32_t", #slot "[3]");
#define ZQ_H_U16(slot, ...) field("uint16_t", #slot "[3]");
#define ZQ_H_PLAIN(slot, ...) field("int32_t", #slot);
#define ZQ_H_LIST(slot, ...) \
    field("double", #slot "[ZQ5082_LIST_POINTS]"), field("double", #slot "Upper"), field("double", #slot "Lower");
#define ZQ_H_SMALL(slot, ...) field("uint16_t", #slot);
#define ZQ_H_WIDTH(slot, width) out << "    char " #slot "[" #width "];\n";
    // The fields of the settings declared whole follow a line of their own,
    // which the ABI test reads to know how much each table grew. Without such
    // rows nothing calls mark.
    bool marked = false;
    [[maybe_unused]] auto mark = [&out, &marked] {
        if (!marked) out << kAddedFieldsMark << "\n";
        marked = true;
    };
#define ZQ_H_ADDED(field) mark(), field
#define ZQ_H_ADDED_REAL(slot, ...) ZQ_H_ADDED(field("double", #slot "[3]"));
#define ZQ_H_ADDED_INT(slot, ...) ZQ_H_ADDED(field("int32_t", #slot "[3]"));
#define ZQ_H_ADDED_SMALL(slot, ...) ZQ_H_ADDED(field("uint16_t", #slot));
    out << "struct zq5082NumberTable {\n";
    ZQ_NUMBER_BASE_ROWS(ZQ_H_REAL, ZQ_H_INT, ZQ_H_UINT, ZQ_H_U16, ZQ_H_PLAIN, ZQ_H_LIST, ZQ_H_SKIP)
    ZQ_SETTING_ROWS(ZQ_SR_NUMBER, (ZQ_H_ADDED_REAL, ZQ_H_ADDED_INT, ZQ_H_SKIP))
    marked = false;
    out << "};\n\n/* Unit slots: index into the unit-text table of the slot's command. */\nstruct zq5082UnitTable {\n";
    ZQ_UNIT_BASE_SLOTS(ZQ_H_SMALL)
    ZQ_SETTING_ROWS(ZQ_SR_UNIT, (ZQ_H_ADDED_SMALL))
    marked = false;
    out << "};\n\n/* Boolean slots: 0 off, 1 on. */\nstruct zq5082BoolTable {\n";
    ZQ_BOOL_BASE_ROWS(ZQ_H_SMALL, ZQ_H_SMALL, ZQ_H_SKIP)
    ZQ_SETTING_ROWS(ZQ_SR_BOOL, (ZQ_H_ADDED_SMALL, ZQ_H_SKIP))
    marked = false;
    out << "};\n\n/* Enumeration slots: index into the slot's scpiStr... table. */\nstruct zq5082EnumTable {\n";
    ZQ_ENUM_BASE_ROWS(ZQ_H_SMALL, ZQ_H_SMALL, ZQ_H_SKIP)
    ZQ_SETTING_ROWS(ZQ_SR_ENUM, (ZQ_H_ADDED_SMALL, ZQ_H_SKIP))
    out << "};\n\n/* Text slots, each NUL-terminated within its width. */\nstruct zq5082StrTable {\n";
    ZQ_STR_ROWS(ZQ_H_SKIP, ZQ_H_WIDTH, ZQ_H_SKIP)
    out << "};\n";
#undef ZQ_H_SKIP
#undef ZQ_H_REAL
#undef ZQ_H_INT
#undef ZQ_H_UINT
#undef ZQ_H_U16
#undef ZQ_H_PLAIN
#undef ZQ_H_LIST
#undef ZQ_H_SMALL
#undef ZQ_H_WIDTH
#undef ZQ_H_ADDED
#undef ZQ_H_ADDED_REAL
#undef ZQ_H_ADDED_INT
#undef ZQ_H_ADDED_SMALL
    return out.str();
}

// The declarations of the exported text tables, from their rows.
std::string textTablesBlock() {
    std::ostringstream out;
#define ZQ_H_TEXTS(stem, ...) out << "ZQ_API extern const char *scpiStr" #stem "[];\n";
    ZQ_SCPI_TEXT_TABLES(ZQ_H_TEXTS)
#undef ZQ_H_TEXTS
    return out.str();
}

struct Block {
    const char *begin, *end, *name;
    std::string (*make)();
};

const Block kBlocks[] = {
    {"/* BEGIN store */", "/* END store */", "store", storeBlock},
    {"/* BEGIN scpiStr tables */", "/* END scpiStr tables */", "scpiStr tables", textTablesBlock},
};

}  // namespace

int main(int argc, char **argv) {
    if (argc == 1) {
        for (const Block &b : kBlocks) std::cout << b.make();
        return 0;
    }
    const std::string mode = argv[1];
    if (argc != 3 || (mode != "--check" && mode != "--write")) {
        std::cerr << "usage: zq5082_store_header [--check|--write HEADER]\n";
        return 2;
    }
    std::string text;
    if (!zqtools::readFile(argv[2], &text)) {
        std::cerr << argv[2] << ": cannot read\n";
        return 2;
    }
    bool current = true;
    for (const Block &b : kBlocks) {
        std::size_t from = 0, end = 0;
        if (!zqtools::findBlock(argv[2], text, b.begin, b.end, b.name, &from, &end)) return 2;
        const std::string generated = b.make();
        if (text.compare(from, end - from, generated) == 0) continue;
        current = false;
        if (mode == "--check") {
            std::cerr << argv[2] << ": the " << b.name
                      << " block differs from the rows (drv/store_slots.def, rows/settings.def); run `make prototypes`\n";
        }
        text.replace(from, end - from, generated);
    }
    if (current) return 0;
    if (mode == "--check") return 1;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
