// Result codes of the driver and the modules that record them.
#pragma once

namespace zq {

// The driver's own codes and their texts, each written once, in their fixed
// order: X(symbol, number, text). The texts are the documented ones, spelling
// and all, since callers compare them.
#define ZQ_DRIVER_ERRORS(X)                                                  \
    X(kOk, 0, "Succeed")                                                     \
    X(kErrMemory, -10000, "Memeory operation error")                         \
    X(kErrTooLarge, -10001, "The parameter is to large")                     \
    X(kErrTooSmall, -10002, "The parameter is to small")                     \
    X(kErrBadChoice, -10003, "The Boolean|Enum parameter is wrong")          \
    X(kErrBadResult, -10004, "The result is not right")                      \
    X(kErrUnsupported, -10005, "Call an unupported command")                 \
    X(kErrUnfinished, -10006, "Call an unfinsished command")                 \
    X(kErrOpenRm, -10007, "Open resource manager error")                     \
    X(kErrSearch, -10008, "Search instrument resource error")                \
    X(kErrOpenInstr, -10009, "Open instrument error")                        \
    X(kErrCloseInstr, -10010, "Close instrument error")                      \
    X(kErrManfId, -10011, "Read manufactural id is error")                   \
    X(kErrModelCode, -10012, "Read instrument code error")                   \
    X(kErrSlot, -10013, "Read instrument slot error")                        \
    X(kErrLogicAddress, -10014, "Read instrument logic address error")       \
    X(kErrSearchNext, -10015, "Search next instrument error")                \
    X(kErrNoneOfType, -10016, "Search this type instrument fail")            \
    X(kErrWorkAttr, -10017, "The call funciton contion is not correct")      \
    X(kErrSurprise, -10018, "A suprise error")                               \
    X(kErrOpenFile, -10019, "Open file error")                               \
    X(kErrCloseFile, -10020, "Close file error")                             \
    X(kErrGlobalVar, -10021, "Global var error")                             \
    X(kErrNullPointer, -10022, "Found NULL pointer")                         \
    X(kErrNoSource, -10023, "Not enough source")                             \
    X(kErrOperateFile, -10024, "Operate file error")                         \
    X(kErrFileTooLarge, -10025, "The file is too large to operate")          \
    X(kErrUnknown, -20000, "Unknown error number")

enum ResultCode : long {
#define ZQ_ERROR_SYMBOL(symbol, number, text) symbol = number,
    ZQ_DRIVER_ERRORS(ZQ_ERROR_SYMBOL)
#undef ZQ_ERROR_SYMBOL
};

// Error types recorded with each entry of the error stack.
enum ErrorType : unsigned short {
    kTypeGeneral = 0,
    kTypeUserInterface = 1,
    kTypeFormattedIo = 2,
    kTypeVisa = 3,
    kTypeDriver = 4,
    kTypeInstrument = 5,
};

inline constexpr const char kModuleDrv[] = "ZQ5082drv";
inline constexpr const char kModuleScpi[] = "ZQ5082scpi";

// Records a result on the global error stack (zero and repeats are skipped
// there) and hands it back, so a function can end with `return record(...)`.
long record(long result, const char *module, int line);

inline long recordDrv(long result, int line) { return record(result, kModuleDrv, line); }
inline long recordScpi(long result, int line) { return record(result, kModuleScpi, line); }

}  // namespace zq
