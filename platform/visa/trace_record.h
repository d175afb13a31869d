// The session record: the line format the I/O trace and the simulator's
// recorder write and the simulator's replay reads (docs/session_record.md).
//
//   zq5082-record 1
//   +0 0x00001000 open "TCPIP0::127.0.0.1::5025::SOCKET" -> 0x00000000 VI_SUCCESS
//   +1 0x00001000 write "*IDN?;\n" count=7 -> 0x00000000 VI_SUCCESS
//   +3 0x00001000 read "ZQ,5082,SIM00001,1.0.0\n" count=1601 -> 0x3FFF0005 VI_SUCCESS_TERM_CHAR
//
// Every line after the header: time since the previous line in milliseconds,
// session, kind, fields. Quoted fields hold bytes, escaped. Nothing here does
// I/O, so the driver and the simulator share it.
#ifndef ZQ_PLATFORM_VISA_TRACE_RECORD_H
#define ZQ_PLATFORM_VISA_TRACE_RECORD_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zq {
namespace record {

constexpr const char *kFormatName = "zq5082-record";
constexpr int kVersion = 1;

// The statuses of read lines the replay tells apart (VISA's values).
constexpr std::uint32_t kStatusSuccess = 0x00000000;    // VI_SUCCESS: the reply ended (END)
constexpr std::uint32_t kStatusTermChar = 0x3FFF0005;   // VI_SUCCESS_TERM_CHAR: the reply ended at its terminator
constexpr std::uint32_t kStatusMaxCount = 0x3FFF0006;   // VI_SUCCESS_MAX_CNT: more of the reply follows
constexpr std::uint32_t kStatusTimeout = 0xBFFF0015;    // VI_ERROR_TMO: the rest stayed out
constexpr std::uint32_t kStatusConnLost = 0xBFFF00A6;   // VI_ERROR_CONN_LOST: the instrument closed

// "zq5082-record 1" and a line feed.
std::string headerLine();

// Printable ASCII as is, \n \r \t \\ \" and \xHH, between double quotes.
std::string quote(const void *data, std::size_t len);
inline std::string quote(const std::string &s) { return quote(s.data(), s.size()); }

enum class Kind { Open, Write, Read, Close, Call, Note };
const char *kindName(Kind kind);

// "+MS SESSION KIND" then `fields`, and a line feed. `session` is "-" for none.
std::string formatLine(long long elapsedMs, const std::string &session, Kind kind, const std::string &fields);

struct Line {
    std::size_t number = 0;  // in the file, from 1
    long long elapsedMs = 0;
    std::string session;
    Kind kind = Kind::Note;
    std::string bytes;        // the first quoted field, unescaped
    bool hasBytes = false;
    bool hasStatus = false;   // a "-> 0xXXXXXXXX" was given
    std::uint32_t status = 0;
};

// Reads a whole record. Comments (#...) and blank lines are skipped. On a
// damaged record returns false with the line number and why.
bool parseRecord(const std::string &text, std::vector<Line> &lines, std::size_t *badLine, std::string *why);

}  // namespace record
}  // namespace zq

#endif
