// The exported enumeration and unit tables, and their index for the driver.
#include "scpi/catalogue.h"

// Defined with the declarations of the public header in sight, so each array
// gets C linkage and the header's type; a mismatch does not compile.
#define ZQ_DEFINE_TEXT_TABLE(stem, ...) const char *scpiStr##stem[] = {__VA_ARGS__};
ZQ_SCPI_TEXT_TABLES(ZQ_DEFINE_TEXT_TABLE)
#undef ZQ_DEFINE_TEXT_TABLE

namespace zq::scpi {
namespace {

#define ZQ_TEXT_TABLE_ROW(stem, ...) \
    {"scpiStr" #stem, scpiStr##stem, sizeof scpiStr##stem / sizeof scpiStr##stem[0] - 1},
const TextTable kTextTables[] = {ZQ_SCPI_TEXT_TABLES(ZQ_TEXT_TABLE_ROW)};
#undef ZQ_TEXT_TABLE_ROW

static_assert(sizeof kTextTables / sizeof kTextTables[0] == kTextTableCount);
#define ZQ_TEXT_TABLE_COUNT(stem, ...) +1
static_assert(0 ZQ_SCPI_BASE_TEXT_TABLES(ZQ_TEXT_TABLE_COUNT) == 85,
              "85 exported text tables before those of the settings declared whole");
#undef ZQ_TEXT_TABLE_COUNT

}  // namespace

const TextTable &textTable(TextTableId id) { return kTextTables[static_cast<std::size_t>(id)]; }

const TextTable &textTableAt(std::size_t index) { return kTextTables[index]; }

const char *textAt(TextTableId id, std::size_t index) {
    const TextTable &table = textTable(id);
    return index < table.count ? table.texts[index] : nullptr;
}

}  // namespace zq::scpi
