// The command builder.
#include "scpi/builder.h"

#include <cmath>
#include <cstring>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "scpi/buffer.h"
#include "scpi/catalogue.h"
#include "scpi/format.h"

namespace zq::scpi {
namespace {

// Widest list line: the prefix, 1601 entries of a separator, the widest
// number and its unit, then ";\n" and the NUL.
static_assert(32 + ZQ5082_LIST_POINTS * (1 + kFixedCapacity + 8) + 3 <= ZQ5082_SCPI_BUFFER_SIZE,
              "CtrScpi holds the longest list command");

// Clients may repoint the entries of the exported text tables; a text this long
// is not a keyword and is refused rather than copied.
constexpr std::size_t kMaxTableText = 1024;
static_assert(64 + kMaxOperands * (kMaxTableText + kFixedCapacity) < ZQ5082_SCPI_BUFFER_SIZE,
              "CtrScpi holds the longest single command");

// An operand's value, read from the store before anything is written.
struct Value {
    double real = 0;
    std::int32_t integer = 0;
    const char *text = nullptr;
    std::size_t length = 0;
};

template <typename T>
T load(const void *table, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char *>(table) + offset, sizeof value);
    return value;
}

const void *storeOf(OperandKind kind) {
    switch (kind) {
    case OperandKind::Bool: return &zq5082Bool;
    case OperandKind::Enum: return &zq5082Enum;
    case OperandKind::Unit: return &zq5082Unit;
    case OperandKind::Text: return &zq5082Str;
    default: return &zq5082Number;
    }
}

// False when a keyword slot's index has no text in its table, or a client put
// an overlong text there.
bool readOperand(const Operand &operand, Value &value) {
    const void *store = storeOf(operand.kind);
    switch (operand.kind) {
    case OperandKind::Real: value.real = load<double>(store, operand.offset); return true;
    case OperandKind::Int32: value.integer = load<std::int32_t>(store, operand.offset); return true;
    case OperandKind::UInt32:
        // "%d" of an unsigned 32-bit slot: the same bits, read as signed.
        value.integer = static_cast<std::int32_t>(load<std::uint32_t>(store, operand.offset));
        return true;
    case OperandKind::UInt16: value.integer = load<std::uint16_t>(store, operand.offset); return true;
    case OperandKind::Bool:
    case OperandKind::Enum:
    case OperandKind::Unit:
        value.text = textAt(operand.table, load<std::uint16_t>(store, operand.offset));
        if (!value.text) return false;
        value.length = strnlen(value.text, kMaxTableText);
        return value.length < kMaxTableText && isPlainOperand(value.text, value.length);
    case OperandKind::Text:
        // A client may have filled the field to its end without a NUL. Whoever
        // put the text there (a set function, a query's reply, a client's own
        // write), it goes out as one operand or not at all.
        value.text = static_cast<const char *>(store) + operand.offset;
        value.length = strnlen(value.text, operand.width);
        return isPlainOperand(value.text, value.length);
    case OperandKind::None:
    case OperandKind::List: return true;
    }
    return true;
}

char *append(char *out, const char *text, std::size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

// Formats a row's text with its operands; the catalogue guarantees that each
// conversion has an operand of a fitting kind.
char *formatRow(char *out, const Command &row, const Value *values) {
    int next = 0;
    for (const char *p = row.text; *p;) {
        const char *percent = std::strchr(p, '%');
        if (!percent) return append(out, p, std::strlen(p));
        out = append(out, p, static_cast<std::size_t>(percent - p));
        Conversion conversion = parseConversion(percent);
        switch (conversion.type) {
        case '%': *out++ = '%'; break;
        case 's': out = append(out, values[next].text, values[next].length); ++next; break;
        case 'd': out = formatInt(out, values[next].integer); ++next; break;
        case 'f': out = formatFixed(out, values[next].real, conversion.precision); ++next; break;
        default: break;
        }
        p = percent + conversion.length;
    }
    return out;
}

const double *listPoints(const Operand &list) {
    return reinterpret_cast<const double *>(reinterpret_cast<const char *>(&zq5082Number) + list.offset);
}

// The points a list command sends: a client may have written a count beyond
// the list; send the list, no more.
std::size_t listCount() {
    const std::size_t count = zq5082Number.ListSwepPointNum[0];
    return count > ZQ5082_LIST_POINTS ? ZQ5082_LIST_POINTS : count;
}

// A point that is no number (NaN, an infinity) is not sent: the instrument
// would refuse the line, and the list it holds would no longer match the others.
bool listIsFinite(const Operand &list) {
    const double *points = listPoints(list);
    const std::size_t count = listCount();
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(points[i])) return false;
    }
    return true;
}

char *formatList(char *out, const Command &row) {
    const Operand &list = row.operands[0];
    out = append(out, row.text, std::strlen(row.text));
    const Conversion conversion = parseConversion(list.entry);
    const char *unit = list.entry + conversion.length;
    const std::size_t unitLength = std::strlen(unit);
    const double *points = listPoints(list);
    const std::size_t count = listCount();
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) *out++ = ',';
        out = formatFixed(out, points[i], conversion.precision);
        out = append(out, unit, unitLength);
    }
    return append(out, ";\n", 2);
}

long build(const Command &row) {
    Value values[kMaxOperands];
    for (int i = 0; i < row.operandCount(); ++i)
        if (!readOperand(row.operands[i], values[i])) return kErrBadChoice;
    const bool list = row.operands[0].kind == OperandKind::List;
    if (list && !listIsFinite(row.operands[0])) return kErrBadChoice;
    char *end = list ? formatList(CtrScpi, row) : formatRow(CtrScpi, row, values);
    *end = '\0';
    m_cmdLength = static_cast<std::int32_t>(end - CtrScpi);
    return kOk;
}

}  // namespace

long BuildScpiCmd(unsigned long tmpInstrHandle, short tmpScpiCmdId, char *buffer, short intPara1,
                  short intPara2) {
    (void)tmpInstrHandle;
    (void)intPara1;
    (void)intPara2;
    long result = kOk;
    if (buffer) {
        const Command *row = command(tmpScpiCmdId);
        result = row ? build(*row) : kErrBadChoice;
    }
    return recordScpi(result, kLineBuildScpiCmd);
}

}  // namespace zq::scpi
