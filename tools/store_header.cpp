// Writes the store's structs of the public header from the slot rows of
// drv/store_slots.def, or checks that the header holds them:
//
//   zq5082_store_header                  print the block
//   zq5082_store_header --check HEADER   exit 1 unless HEADER holds exactly that block
//   zq5082_store_header --write HEADER   replace the block in HEADER
//
// The block lies between "/* BEGIN store */" and "/* END store */". The tool
// reads nothing but the rows: the library's sources need the header it writes.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "drv/store_slots.def"
#include "tools/file_text.h"

namespace {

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
    out << "struct zq5082NumberTable {\n";
    ZQ_NUMBER_ROWS(ZQ_H_REAL, ZQ_H_INT, ZQ_H_UINT, ZQ_H_U16, ZQ_H_PLAIN, ZQ_H_LIST, ZQ_H_SKIP)
    out << "};\n\n/* Unit slots: index into the unit-text table of the slot's command. */\nstruct zq5082UnitTable {\n";
    ZQ_UNIT_SLOTS(ZQ_H_SMALL)
    out << "};\n\n/* Boolean slots: 0 off, 1 on. */\nstruct zq5082BoolTable {\n";
    ZQ_BOOL_ROWS(ZQ_H_SMALL, ZQ_H_SMALL, ZQ_H_SKIP)
    out << "};\n\n/* Enumeration slots: index into the slot's scpiStr... table. */\nstruct zq5082EnumTable {\n";
    ZQ_ENUM_ROWS(ZQ_H_SMALL, ZQ_H_SMALL, ZQ_H_SKIP)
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
    return out.str();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 1) {
        std::cout << storeBlock();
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
    std::size_t from = 0, end = 0;
    if (!zqtools::findBlock(argv[2], text, "/* BEGIN store */", "/* END store */", "store", &from, &end)) return 2;
    const std::string generated = storeBlock();
    if (text.compare(from, end - from, generated) == 0) return 0;
    if (mode == "--check") {
        std::cerr << argv[2] << ": the store's structs differ from drv/store_slots.def; run `make prototypes`\n";
        return 1;
    }
    text.replace(from, end - from, generated);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
