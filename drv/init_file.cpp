// The init file: the parameter store's settings as a GBK text file, one entry
// per slot with a label in drv/store_slots.def between our notice and the end.
//
// Each entry is one printf/scanf-style format (labels in GBK, conversions %lf,
// %d, %hd, %hu and %%) tied to the slot it carries. The writer expands the
// formats and the reader matches them with conversions of our own, so the
// host's locale never changes a byte and no input, however malformed, is read
// past its end.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/init_file.h"
#include "drv/instruments.h"
#include "drv/number_scan.h"
#include "drv/store.h"
#include "drv/store_slots.def"
#include "drv/text_encoding.h"
#include "error/codes.h"
#include "error/fixed_sites.h"
#include "platform/engine/locks.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/visa.h"
#include "scpi/transmit.h"

namespace zq::initfile {
namespace {

// What an entry's conversion carries.
enum class Target : std::uint8_t {
    None,    // text only
    Real,    // double
    Int32,   // signed 32-bit
    UInt16,  // unsigned 16-bit (boolean and enumeration slots)
    List,    // 1601 lines, each the index (read into scratch) and one element
    Index,   // the list line's index
};

struct Entry {
    const char *format;
    Target target;
    void *slot;
    const char *name;  // the setting's, "" for text
};

// An entry's target, deduced from the type of the slot it carries; None for
// a type the file cannot carry.
template <typename T>
constexpr Target targetOf() {
    if constexpr (std::is_same_v<T, double[ZQ5082_LIST_POINTS]>) return Target::List;
    else if constexpr (std::is_same_v<T, double[3]>) return Target::Real;
    else if constexpr (std::is_same_v<T, std::int32_t[3]> || std::is_same_v<T, std::int32_t>) return Target::Int32;
    else if constexpr (std::is_same_v<T, std::uint16_t>) return Target::UInt16;
    else return Target::None;
}

// In file order: our notice (entry 2's text is ours; writer and reader share
// it), then every slot with an init-file label in drv/store_slots.def, in
// field order (the numbers, the booleans, the enumerations), then those of
// rows/settings.def in row order, then the end.
std::vector<Entry> fileEntries() {
    std::vector<Entry> out = {
        {"/*\n", Target::None, nullptr, ""},
        {" * ZQ5082drive 微波信号发生器驱动程序\n", Target::None, nullptr, ""},
        {" * 初始化参数的存盘文件\n", Target::None, nullptr, ""},
        {" */\n\n", Target::None, nullptr, ""},
    };
    auto add = [&out](const char *label, auto &slot, const char *name) {
        using T = std::remove_reference_t<decltype(slot)>;
        constexpr Target target = targetOf<T>();
        // A label on a slot of another type is dropped: the settings test finds it missing.
        if (target != Target::None && label[0]) out.push_back(Entry{label, target, static_cast<void *>(&slot), name});
    };
#define ZQ_FILE_SKIP(...)
#define ZQ_FILE_ENTRY(table, slot, unit, friendly, words, label, description) add(label, table.slot, #slot);
#define ZQ_FILE_NUMBER(slot, ...) ZQ_FILE_ENTRY(zq5082Number, slot, __VA_ARGS__)
#define ZQ_FILE_BOOL(slot, ...) ZQ_FILE_ENTRY(zq5082Bool, slot, __VA_ARGS__)
#define ZQ_FILE_ENUM(slot, ...) ZQ_FILE_ENTRY(zq5082Enum, slot, __VA_ARGS__)
    ZQ_NUMBER_BASE_ROWS(ZQ_FILE_SKIP, ZQ_FILE_SKIP, ZQ_FILE_SKIP, ZQ_FILE_SKIP, ZQ_FILE_SKIP, ZQ_FILE_SKIP,
                        ZQ_FILE_NUMBER)
    ZQ_BOOL_BASE_ROWS(ZQ_FILE_SKIP, ZQ_FILE_SKIP, ZQ_FILE_BOOL)
    ZQ_ENUM_BASE_ROWS(ZQ_FILE_SKIP, ZQ_FILE_SKIP, ZQ_FILE_ENUM)
    // The settings declared whole come after all others, so that a file keeps
    // the layout of every entry it had: a driver without them reads all it
    // knows and stops at the first of theirs, one with them reads an older
    // file and leaves them as they are.
    ZQ_SETTING_ROWS(ZQ_SR_FILE, (ZQ_FILE_NUMBER, ZQ_FILE_BOOL, ZQ_FILE_ENUM))
#undef ZQ_FILE_SKIP
#undef ZQ_FILE_ENTRY
#undef ZQ_FILE_NUMBER
#undef ZQ_FILE_BOOL
#undef ZQ_FILE_ENUM
    out.push_back({"\ninit file end\n", Target::None, nullptr, ""});
    return out;
}

const std::vector<Entry> kEntries = fileEntries();

// A private copy of the tables the file carries: the file is written from one
// and read into one outside the shared lock, which is held only to copy them.
struct Tables {
    zq5082NumberTable number;
    zq5082BoolTable bools;
    zq5082EnumTable enums;
};

void copyStore(Tables &t) {
    t.number = zq5082Number;
    t.bools = zq5082Bool;
    t.enums = zq5082Enum;
}

template <typename Table>
bool within(const void *slot, const Table &table) {
    const auto at = reinterpret_cast<std::uintptr_t>(slot);
    const auto start = reinterpret_cast<std::uintptr_t>(&table);
    return at >= start && at - start < sizeof table;
}

template <typename Table>
void *moved(const void *slot, const Table &from, Table &to) {
    return reinterpret_cast<char *>(&to) +
           (reinterpret_cast<std::uintptr_t>(slot) - reinterpret_cast<std::uintptr_t>(&from));
}

// The place in `t` of an entry's slot in the store.
void *slotIn(Tables &t, const void *slot) {
    if (within(slot, zq5082Number)) return moved(slot, zq5082Number, t.number);
    if (within(slot, zq5082Bool)) return moved(slot, zq5082Bool, t.bools);
    return moved(slot, zq5082Enum, t.enums);
}

// The bytes of one value an entry carries (one element of a list).
std::size_t valueSize(Target target) {
    switch (target) {
    case Target::Real:
    case Target::List: return sizeof(double);
    case Target::Int32: return sizeof(std::int32_t);
    case Target::UInt16: return sizeof(std::uint16_t);
    case Target::Index:
    case Target::None: break;
    }
    return 0;
}

enum class Conv : std::uint8_t { Real, Int, Short, UShort, Percent };

// Reads the conversion at *p (which points at '%') and steps past it.
Conv nextConv(const char *&p) {
    ++p;
    if (*p == '%') { ++p; return Conv::Percent; }
    if (p[0] == 'l' && p[1] == 'f') { p += 2; return Conv::Real; }
    if (p[0] == 'h' && p[1] == 'd') { p += 2; return Conv::Short; }
    if (p[0] == 'h' && p[1] == 'u') { p += 2; return Conv::UShort; }
    if (*p == 'd') ++p;
    return Conv::Int;
}

// A number on its way between a slot and the file.
struct Value {
    bool real;
    double r;
    std::int64_t w;
};

struct Field {
    Target target;
    void *slot;
    std::size_t element;  // list element, or the index itself for Target::Index
};

// A double as a whole number: the fraction dropped, saturated to the int range, NaN as 0.
std::int32_t toWhole(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(d);
}

std::int32_t saturate32(std::int64_t w) {
    if (w > INT32_MAX) return INT32_MAX;
    if (w < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(w);
}

std::int64_t wholeOf(const Value &v) { return v.real ? toWhole(v.r) : v.w; }

Value fetch(const Field &f) {
    switch (f.target) {
    case Target::Real: return {true, *static_cast<const double *>(f.slot), 0};
    case Target::List: return {true, static_cast<const double *>(f.slot)[f.element], 0};
    case Target::Int32: return {false, 0, *static_cast<const std::int32_t *>(f.slot)};
    case Target::UInt16: return {false, 0, *static_cast<const std::uint16_t *>(f.slot)};
    case Target::Index: return {false, 0, static_cast<std::int64_t>(f.element)};
    case Target::None: break;
    }
    return {false, 0, 0};
}

void put(const Field &f, const Value &v) {
    switch (f.target) {
    case Target::Real: *static_cast<double *>(f.slot) = v.real ? v.r : static_cast<double>(v.w); break;
    case Target::List: static_cast<double *>(f.slot)[f.element] = v.real ? v.r : static_cast<double>(v.w); break;
    case Target::Int32: *static_cast<std::int32_t *>(f.slot) = v.real ? toWhole(v.r) : saturate32(v.w); break;
    case Target::UInt16:
        *static_cast<std::uint16_t *>(f.slot) = static_cast<std::uint16_t>(static_cast<std::uint64_t>(wholeOf(v)));
        break;
    case Target::Index:  // the scratch value: read, never compared
    case Target::None: break;
    }
}

// ---- Writer ---------------------------------------------------------------

class Line {
public:
    void add(const char *text, std::size_t n) {
        if (n > sizeof data_ - len_) n = sizeof data_ - len_;
        std::memcpy(data_ + len_, text, n);
        len_ += n;
    }
    void add(char c) { add(&c, 1); }
    void write(std::FILE *f) const { std::fwrite(data_, 1, len_, f); }

private:
    char data_[1024];
    std::size_t len_ = 0;
};

void addWhole(Line &line, long long w) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%lld", w);
    if (n > 0) line.add(text, std::strlen(text));
}

// "%lf": fixed point with six decimals and '.' as the decimal point whatever the
// locale. printf's only locale-dependent part here is the separator, which sits
// between the integer digits and the last six digits.
void addFixed6(Line &line, double d) {
    char text[400];  // the largest double takes 309 digits before the point
    if (std::snprintf(text, sizeof text, "%.6f", d) <= 0) return;
    const std::size_t len = std::strlen(text);
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t firstDigit = i;
    while (i < len && text[i] >= '0' && text[i] <= '9') ++i;
    if (i > firstDigit && len >= i + 7) {
        line.add(text, i);
        line.add('.');
        line.add(text + len - 6, 6);
    } else {
        line.add(text, len);  // inf, nan
    }
}

void addConv(Line &line, Conv c, const Value &v) {
    switch (c) {
    case Conv::Real: addFixed6(line, v.real ? v.r : static_cast<double>(v.w)); break;
    case Conv::Int: addWhole(line, v.real ? toWhole(v.r) : saturate32(v.w)); break;
    case Conv::Short:
        addWhole(line, static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(wholeOf(v)))));
        break;
    case Conv::UShort: addWhole(line, static_cast<std::uint16_t>(static_cast<std::uint64_t>(wholeOf(v)))); break;
    case Conv::Percent: line.add('%'); break;
    }
}

void writeFormat(std::FILE *f, const char *format, const Field *fields, std::size_t count) {
    Line line;
    std::size_t k = 0;
    for (const char *p = format; *p;) {
        if (*p != '%') {
            line.add(*p++);
            continue;
        }
        const Conv c = nextConv(p);
        if (c == Conv::Percent) {
            addConv(line, c, {});
        } else if (k < count) {
            addConv(line, c, fetch(fields[k++]));
        }
    }
    line.write(f);
}

// The entry from the copy `t` of the store.
void writeEntry(std::FILE *f, const Entry &e, Tables &t) {
    void *slot = e.slot ? slotIn(t, e.slot) : nullptr;
    if (e.target == Target::List) {
        for (std::size_t i = 0; i < ZQ5082_LIST_POINTS; ++i) {
            const Field fields[] = {{Target::Index, nullptr, i}, {Target::List, slot, i}};
            writeFormat(f, e.format, fields, 2);
        }
    } else {
        const Field field{e.target, slot, 0};
        writeFormat(f, e.format, &field, e.target == Target::None ? 0 : 1);
    }
}

// ---- Reader ---------------------------------------------------------------

// The file with look-ahead: what scanf leaves unread stays for the following
// entry. The number reader looks a few bytes ahead (a whole "nan(...)" at most)
// before it consumes anything.
class Input final : public numbers::ByteSource {
public:
    explicit Input(std::FILE *f) : f_(f) {}
    // The bytes of a file already read whole; `strict`: see strict().
    Input(const char *bytes, std::size_t size, bool strict = false)
        : bytes_(bytes), size_(size), strict_(strict) {}
    int peek(std::size_t ahead) override {
        while (ahead >= ahead_.size() - start_) {
            const int c = next();
            if (c == EOF) return -1;
            ahead_.push_back(static_cast<char>(c));
        }
        return static_cast<unsigned char>(ahead_[start_ + ahead]);
    }
    int peek() { return peek(0); }
    void take(std::size_t count) override {
        for (std::size_t i = 0; i < count && start_ + i < ahead_.size(); ++i) {
            if (ahead_[start_ + i] == '\n') ++line_;
        }
        start_ += count;
        if (start_ >= ahead_.size()) {
            ahead_.clear();
            start_ = 0;
        } else if (start_ >= 4096) {
            ahead_.erase(0, start_);  // a long run read with look-ahead keeps only what is ahead
            start_ = 0;
        }
    }
    void take() { take(1); }
    void skipSpace();
    // The line of the next byte, counted from 1.
    long line() const { return line_; }
    // Where the next byte lies in the bytes read whole.
    std::size_t offset() const { return pos_ - (ahead_.size() - start_); }
    // A whole number that its conversion cannot hold (65537 or -1 for %hu),
    // or a list line's index other than its place, is a mismatch here rather
    // than wrapped or ignored as scanf does.
    bool strict() const { return strict_; }

private:
    int next() {
        if (f_) return std::getc(f_);
        return pos_ < size_ ? static_cast<unsigned char>(bytes_[pos_++]) : EOF;
    }

    std::FILE *f_ = nullptr;
    const char *bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
    std::string ahead_;
    std::size_t start_ = 0;
    long line_ = 1;
    bool strict_ = false;
};

// White space as the "C" locale's isspace knows it.
bool isSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void Input::skipSpace() {
    while (isSpace(peek())) take();
}

// [sign] digits, as %d, %hd and %hu read them; saturates to the 64-bit range.
// As scanf, a sign without digits after it is consumed all the same.
bool scanWhole(Input &in, std::int64_t &out) {
    unsigned long long bits = 0;
    if (!numbers::scanWhole(in, false, &bits)) {
        if (in.peek() == '+' || in.peek() == '-') in.take();
        return false;
    }
    out = static_cast<std::int64_t>(bits);
    return true;
}

// Whether a whole number read by the conversion fits it as the writer writes
// it: %d a signed 32-bit, %hd a signed 16-bit, %hu an unsigned 16-bit value.
bool fitsConv(Conv c, std::int64_t w) {
    switch (c) {
    case Conv::Int: return w >= INT32_MIN && w <= INT32_MAX;
    case Conv::Short: return w >= INT16_MIN && w <= INT16_MAX;
    case Conv::UShort: return w >= 0 && w <= UINT16_MAX;
    case Conv::Real:
    case Conv::Percent: break;
    }
    return true;
}

// Reads one conversion's number: a double for %lf, an int (saturated) for %d,
// the 16 bits for %hd and %hu. A 16-bit number is stored as 0 to 65535, so a
// 32-bit slot gets back what "%hd" wrote (40000 is written as -25536). A
// strict input refuses a whole number its conversion cannot hold.
bool scanConv(Input &in, Conv c, Value &v) {
    if (c == Conv::Real) {
        v.real = true;
        return numbers::scanReal(in, &v.r);
    }
    std::int64_t w = 0;
    if (!scanWhole(in, w)) return false;
    if (in.strict() && !fitsConv(c, w)) return false;
    v.real = false;
    v.w = c == Conv::Int ? saturate32(w) : static_cast<std::uint16_t>(static_cast<std::uint64_t>(w));
    return true;
}

// Matches one format like scanf: white space in the format matches any run of
// white space (also none), a conversion skips white space and reads a number,
// any other character must equal the next input byte. Stops at the first
// mismatch, keeping what was stored before it; false there.
bool scanFormat(Input &in, const char *format, const Field *fields, std::size_t count) {
    std::size_t k = 0;
    for (const char *p = format; *p;) {
        const int fc = static_cast<unsigned char>(*p);
        if (isSpace(fc)) {
            in.skipSpace();
            ++p;
            continue;
        }
        if (fc != '%') {
            if (in.peek() != fc) return false;
            in.take();
            ++p;
            continue;
        }
        const Conv c = nextConv(p);
        in.skipSpace();
        if (c == Conv::Percent) {
            if (in.peek() != '%') return false;
            in.take();
            continue;
        }
        Value v{};
        if (!scanConv(in, c, v)) return false;
        if (k < count) {
            const Field &f = fields[k++];
            // The strict reader takes a list line only at its own place.
            if (f.target == Target::Index && in.strict() && (v.real || v.w != static_cast<std::int64_t>(f.element)))
                return false;
            put(f, v);
        }
    }
    return true;
}

// Whether the whole entry matched (every line of a list). The values go into
// `slot`: the entry's own in the store, or its place in a copy.
bool readEntry(Input &in, const Entry &e, void *slot) {
    if (e.target == Target::List) {
        bool whole = true;
        for (std::size_t i = 0; i < ZQ5082_LIST_POINTS; ++i) {
            const Field fields[] = {{Target::Index, nullptr, i}, {Target::List, slot, i}};
            whole = scanFormat(in, e.format, fields, 2) && whole;
        }
        return whole;
    }
    const Field field{e.target, slot, 0};
    return scanFormat(in, e.format, &field, e.target == Target::None ? 0 : 1);
}

bool readEntry(Input &in, const Entry &e) { return readEntry(in, e, e.slot); }

// The result of closing: 0, or -1 as the C library reports a failed close.
long closeFile(std::FILE *f) { return std::fclose(f) == 0 ? 0L : -1L; }

// Writes the file from the copy `t`; called without the shared lock, so a
// file that blocks (a FIFO, a hung network file system) holds up no other call.
long save(const char *name, Tables &t) {
    std::FILE *f = std::fopen(name, "w+");
    if (!f) return kErrOpenFile;
    // No write is checked: a short write shows up as a failed close.
    for (const Entry &e : kEntries) writeEntry(f, e, t);
    return closeFile(f);
}

// Reads the file into `read`, a copy of the store, without the shared lock;
// the caller then puts what the file changed into the store (storeChanges).
long load(const char *name, Tables &read) {
    std::FILE *f = std::fopen(name, "r");
    if (!f) return kErrOpenFile;
    // A directory opens for reading on some systems but holds no file to load.
    struct stat info;
    if (fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(f);
        return kErrOpenFile;
    }
    Input in(f);
    // Every entry is tried in turn, as a file that stops matching simply loads
    // nothing more: each one meets the same unmatched byte.
    for (const Entry &e : kEntries) readEntry(in, e, e.slot ? slotIn(read, e.slot) : nullptr);
    return closeFile(f);
}

// Puts into the store every value the file carries that reading changed in
// `read` against `before`: a setting another thread set meanwhile, and the
// file left as it was, keeps that thread's value. Under the shared lock.
void storeChanges(Tables &read, Tables &before) {
    for (const Entry &e : kEntries) {
        if (e.target == Target::None) continue;
        const std::size_t size = valueSize(e.target);
        const std::size_t count = e.target == Target::List ? ZQ5082_LIST_POINTS : 1;
        const char *now = static_cast<const char *>(slotIn(read, e.slot));
        const char *was = static_cast<const char *>(slotIn(before, e.slot));
        char *store = static_cast<char *>(e.slot);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = i * size;
            if (std::memcmp(now + at, was + at, size) != 0) std::memcpy(store + at, now + at, size);
        }
    }
}

// ---- The whole-file reader ---------------------------------------------------

// Far above the largest file the writer makes (4886 lines of at most a few
// hundred bytes), so a file of any size is refused before it fills memory.
constexpr std::size_t kMaxFileBytes = 16u << 20;

// A line a newer driver's file carries for a setting this one does not know:
// a label of printable text, a blank, a number, as every entry is written.
bool isUnknownSetting(const std::string &line) {
    std::size_t end = line.size();
    while (end > 0 && isSpace(static_cast<unsigned char>(line[end - 1]))) --end;
    std::size_t start = 0;
    while (start < end && isSpace(static_cast<unsigned char>(line[start]))) ++start;
    const std::size_t blank = line.find_last_of(" \t", end == 0 ? 0 : end - 1);
    if (start >= end || blank == std::string::npos || blank <= start || blank + 1 >= end) return false;
    for (std::size_t i = start; i < blank; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7f) return false;
    }
    Input number(line.data() + blank + 1, end - blank - 1, true);
    double value = 0;
    return numbers::scanReal(number, &value) && number.peek() == -1;
}

// Whether `bytes` from `offset` on hold the end entry and only white space
// after it, with the lines of settings this driver does not know before it;
// their lines (from `line`, counted as the file's) go to *unknown.
struct Unknown {
    long line;
    std::string label;  // as the file has it (GBK)
};

// A line's label: what comes before its number, without the blanks around it.
std::string labelOfLine(const std::string &line) {
    std::size_t end = line.size();
    while (end > 0 && isSpace(static_cast<unsigned char>(line[end - 1]))) --end;
    std::size_t blank = line.find_last_of(" \t", end == 0 ? 0 : end - 1);
    if (blank == std::string::npos) return "";
    while (blank > 0 && isSpace(static_cast<unsigned char>(line[blank - 1]))) --blank;
    std::size_t start = 0;
    while (start < blank && isSpace(static_cast<unsigned char>(line[start]))) ++start;
    return line.substr(start, blank - start);
}

bool endsAfterUnknown(const std::string &bytes, std::size_t offset, long line, std::vector<Unknown> *unknown) {
    const Entry &end = kEntries.back();
    while (offset <= bytes.size()) {
        Input rest(bytes.data() + offset, bytes.size() - offset, true);
        if (readEntry(rest, end)) {
            rest.skipSpace();
            if (rest.peek() == -1) return true;
        }
        // One line of a setting unknown here, after any blank lines.
        while (offset < bytes.size() && isSpace(static_cast<unsigned char>(bytes[offset]))) {
            if (bytes[offset] == '\n') ++line;
            ++offset;
        }
        const std::size_t lf = bytes.find('\n', offset);
        const std::string text = lf == std::string::npos ? std::string() : bytes.substr(offset, lf - offset);
        if (lf == std::string::npos || !isUnknownSetting(text)) return false;
        unknown->push_back({line, labelOfLine(text)});
        offset = lf + 1;
        ++line;
    }
    return false;
}

struct Parsed {
    bool whole = false;
    long line = 0;  // where reading stopped
    // A file of another driver version read as far as both know it: the
    // first entry of this version's it lacks (kEntries.size() - 1 for none),
    // the lines of settings this version does not know.
    std::size_t missingFrom = 0;
    std::vector<Unknown> unknown;
    bool otherVersion() const { return missingFrom + 1 < kEntries.size() || !unknown.empty(); }
};

// Every entry must match in full, and only white space may follow the last.
// A file of an older driver holds this version's entries up to one of them,
// then the end; a newer driver's all of them, lines of settings unknown here,
// then the end. Both read as far as the entries go; anything else is damage.
Parsed parseWhole(const std::string &bytes) {
    Input in(bytes.data(), bytes.size(), true);
    const std::size_t endEntry = kEntries.size() - 1;
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        const std::size_t offset = in.offset();
        const long line = in.line();
        if (readEntry(in, kEntries[i])) continue;
        Parsed p;
        p.whole = false;
        p.line = in.line();
        // Only a setting's entry may be the first one missing, after the
        // notice and at least one setting.
        const bool settingMissing =
            i < endEntry && kEntries[i].target != Target::None && i > 0 && kEntries[i - 1].target != Target::None;
        std::vector<Unknown> unknown;
        if ((settingMissing || i == endEntry) && endsAfterUnknown(bytes, offset, line, &unknown) &&
            (i == endEntry || unknown.empty())) {
            p.whole = true;
            p.line = line;
            p.missingFrom = i;
            p.unknown = std::move(unknown);
        }
        return p;
    }
    in.skipSpace();
    Parsed p;
    p.whole = in.peek() == -1;
    p.line = in.line();
    p.missingFrom = endEntry;
    return p;
}

// In words, within what a cause holds: what of another version's file was
// read and what was not.
std::string otherVersionNote(const Parsed &p) {
    constexpr std::size_t kRoom = 190;
    std::vector<std::string> names;
    std::string note;
    if (p.missingFrom + 1 < kEntries.size()) {
        note = "a file of an older driver: not in it, left as they were:";
        for (std::size_t i = p.missingFrom; i + 1 < kEntries.size(); ++i) {
            if (kEntries[i].target != Target::None) names.push_back(kEntries[i].name);
        }
    } else {
        note = "a file of a newer driver: not understood, left out:";
        for (const Unknown &u : p.unknown) {
            std::string label;
            if (!text::gbkToUtf8(u.label, &label)) label = "?";
            names.push_back("line " + std::to_string(u.line) + " (" + label + ")");
        }
    }
    std::size_t k = 0;
    for (; k < names.size() && (k == 0 || note.size() + names[k].size() + 2 < kRoom); ++k)
        note += (k ? ", " : " ") + names[k];
    if (k < names.size()) note += " and " + std::to_string(names.size() - k) + " more";
    return note;
}

thread_local std::string m_versionNote;

bool hasHighBytes(const std::string &bytes) {
    for (unsigned char c : bytes) {
        if (c >= 0x80) return true;
    }
    return false;
}

}  // namespace

std::vector<const void *> slotsCarried() {
    std::vector<const void *> out;
    for (const Entry &e : kEntries) {
        if (e.target != Target::None) out.push_back(e.slot);
    }
    return out;
}

bool carriedAsWholeNumber(const void *slot) {
    for (const Entry &e : kEntries) {
        if (e.slot == slot) return e.target == Target::Real && std::strstr(e.format, "%d") != nullptr;
    }
    return false;
}

long loadWhole(const char *name, long *stopLine) {
    if (stopLine) *stopLine = 0;
    std::FILE *f = std::fopen(name, "rb");
    if (!f) return kErrOpenFile;
    struct stat info;
    if (fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(f);
        return kErrOpenFile;
    }
    std::string bytes;
    char chunk[65536];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        if (bytes.size() + n > kMaxFileBytes) {
            std::fclose(f);
            return kErrFileTooLarge;
        }
        bytes.append(chunk, n);
    }
    const bool readFailed = std::ferror(f) != 0;
    std::fclose(f);
    if (readFailed) return kErrOperateFile;

    // Nothing of a file that does not read whole reaches the store, and no
    // other call sees it half loaded.
    locks::SharedLock shared;
    const zq5082NumberTable numbers = zq5082Number;
    const zq5082BoolTable bools = zq5082Bool;
    const zq5082EnumTable enums = zq5082Enum;
    auto restore = [&] {
        zq5082Number = numbers;
        zq5082Bool = bools;
        zq5082Enum = enums;
    };
    m_versionNote.clear();
    Parsed parsed = parseWhole(bytes);
    // An editor may have saved the file as UTF-8 (with or without a byte-order
    // mark); its labels then read again once converted back.
    if (!parsed.whole && hasHighBytes(bytes)) {
        std::string gbk;
        if (text::utf8ToGbk(bytes, &gbk)) {
            restore();
            const Parsed converted = parseWhole(gbk);
            if (converted.whole) parsed = converted;
        }
    }
    if (!parsed.whole) {
        restore();
        if (stopLine) *stopLine = parsed.line;
        return kErrOperateFile;
    }
    if (parsed.otherVersion()) {
        // The entry that did not match may have read part of itself (a list's
        // first lines): the settings the file lacks keep their values whole.
        const std::unique_ptr<Tables> kept(new (std::nothrow) Tables);
        if (!kept) {
            restore();
            return kErrMemory;
        }
        kept->number = numbers;
        kept->bools = bools;
        kept->enums = enums;
        Tables &before = *kept;
        for (std::size_t i = parsed.missingFrom; i + 1 < kEntries.size(); ++i) {
            const Entry &e = kEntries[i];
            if (e.target == Target::None) continue;
            const std::size_t size = valueSize(e.target) * (e.target == Target::List ? ZQ5082_LIST_POINTS : 1);
            std::memcpy(e.slot, slotIn(before, e.slot), size);
        }
        if (stopLine) *stopLine = parsed.line;
        m_versionNote = otherVersionNote(parsed);
    }
    return kOk;
}

std::string versionNote() { return m_versionNote; }

namespace {

long checked(unsigned long handle, const char *name) {
    // The handle is not used, but one no session can have is refused as everywhere.
    if (!scpi::isSessionHandle(handle)) return VI_ERROR_INV_OBJECT;
    if (drv::workBlocked()) return kErrWorkAttr;
    if (!name) return kErrNullPointer;
    return kOk;
}

// The forwarders pass the current instrument's session, 0 before any was opened;
// the file functions do not use it.
long forward(long(ZQ_STDCALL *api)(unsigned long, char *), char *name, int line) {
    std::uint32_t session;
    {
        locks::SharedLock shared;
        if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
        session = drv::currentSession();
    }
    return recordDrv(api(session, name), line);
}

}  // namespace
}  // namespace zq::initfile

namespace zq::initfile {
namespace {

// The copies a file function works on, off the stack (each is some 40 KB).
std::unique_ptr<Tables> newTables() { return std::unique_ptr<Tables>(new (std::nothrow) Tables); }

// The checks, then the store copied under the shared lock (after `before`,
// which runs there too, e.g. the reset of a created file).
template <typename Before>
long copyChecked(unsigned long handle, const char *name, Tables &t, Before before) {
    locks::SharedLock shared;
    const long result = checked(handle, name);
    if (result != kOk) return result;
    before();
    copyStore(t);
    return kOk;
}

// The file written from the store as the shared lock showed it at one moment,
// with no lock held while the file is opened, written and closed.
long saveCopy(unsigned long handle, const char *name, Tables &t) {
    const long result = copyChecked(handle, name, t, [] {});
    return result != kOk ? result : save(name, t);
}

}  // namespace
}  // namespace zq::initfile

using zq::sites::kLineSaveInitFile;

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_SaveInitFile(unsigned long tmpInstrHandle, char *tmpInitFileName) {
    const auto tables = zq::initfile::newTables();
    const long result = tables ? zq::initfile::saveCopy(tmpInstrHandle, tmpInitFileName, *tables) : zq::kErrMemory;
    return zq::recordDrv(result, kLineSaveInitFile);
}

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_CreatInitFile(unsigned long tmpInstrHandle, char *tmpInitFileName) {
    const auto tables = zq::initfile::newTables();
    if (!tables) return zq::recordDrv(zq::kErrMemory, zq::sites::kLineCreatInitFileMemory);
    bool reset = false;
    long result = zq::initfile::copyChecked(tmpInstrHandle, tmpInitFileName, *tables, [&] {
        // Also sets m_workAttr to 0. The reset stays even when saving fails.
        zq::store::applyDefaults(zq::store::Reset::KeepStatusAndSystemTexts);
        reset = true;
    });
    // The defaults just set are what the file holds, whatever another thread sets meanwhile.
    if (reset) result = zq::recordDrv(zq::initfile::save(tmpInitFileName, *tables), kLineSaveInitFile);
    return zq::recordDrv(result, zq::sites::kLineCreatInitFile);
}

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_LoadInitFile(unsigned long tmpInstrHandle, char *tmpInitFileName) {
    const auto read = zq::initfile::newTables();
    const auto before = zq::initfile::newTables();
    if (!read || !before) return zq::recordDrv(zq::kErrMemory, zq::sites::kLineLoadInitFileMemory);
    long result = zq::initfile::copyChecked(tmpInstrHandle, tmpInitFileName, *read, [] {});
    if (result == zq::kOk) {
        *before = *read;
        // Opened and read with no lock held: a file that blocks holds up no other call.
        result = zq::initfile::load(tmpInitFileName, *read);
        zq::locks::SharedLock shared;
        zq::initfile::storeChanges(*read, *before);
    }
    return zq::recordDrv(result, zq::sites::kLineLoadInitFile);
}

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_LoadInitFileWhole(unsigned long tmpInstrHandle, char *tmpInitFileName,
                                                          long *tmpStopLine) {
    if (tmpStopLine) *tmpStopLine = 0;
    long result;
    {
        zq::locks::SharedLock shared;
        result = zq::initfile::checked(tmpInstrHandle, tmpInitFileName);
    }
    if (result == zq::kOk) result = zq::initfile::loadWhole(tmpInitFileName, tmpStopLine);
    // Another version's file: what was read and left, as this thread's last
    // cause ("FILE: ..."), for ZQ5082_GetFailureCause with handle 0.
    const std::string note = result == zq::kOk ? zq::initfile::versionNote() : std::string();
    if (!note.empty()) {
        zq::visa::clearCause();
        zq::visa::setCause(note);
        zq::visa::openFailed("init file");
        zq::visa::clearCause();
    }
    return zq::recordDrv(result, zq::sites::kLineLoadInitFileWhole);
}

extern "C" ZQ_API long SaveInitFileDrvBasic(char *tmpInitFileName) {
    return zq::initfile::forward(ZQ5082_SaveInitFile, tmpInitFileName, zq::sites::kLineSaveInitFileForwarder);
}

extern "C" ZQ_API long CreatInitFileDrvBasic(char *tmpInitFileName) {
    return zq::initfile::forward(ZQ5082_CreatInitFile, tmpInitFileName, zq::sites::kLineCreatInitFileForwarder);
}

extern "C" ZQ_API long LoadInitFileDrvBasic(char *tmpInitFileName) {
    return zq::initfile::forward(ZQ5082_LoadInitFile, tmpInitFileName, zq::sites::kLineLoadInitFileForwarder);
}
