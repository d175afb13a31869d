// The two fixed error-text tables (driver codes, instrument error list) and
// their look-up. Module ZQ5082error; the look-ups record nothing on the error stack.
#ifndef ZQ_ERROR_TEXTS_H
#define ZQ_ERROR_TEXTS_H

#include <cstddef>
#include <cstdint>

namespace zq {
namespace errtext {

constexpr std::size_t kTextSize = 256;
// The last record of each table: ends the search and answers every code not held.
constexpr std::int32_t kSentinelCode = -20000;
constexpr long kNullPointer = -10022;

struct ErrorTextRecord {
    std::int32_t code;
    char text[kTextSize];  // GBK, NUL-terminated
};

struct Table {
    const ErrorTextRecord *records;
    std::size_t size;
};

Table driverTable();
Table instrumentTable();

// Copies the text of the first record whose code is `code`, or of the
// sentinel, into out (kTextSize bytes). Returns 0, or kNullPointer for a null out.
long lookup(const Table &table, long code, char *out);

}  // namespace errtext
}  // namespace zq

#endif
