// Result codes of the driver and the modules that record them.
#pragma once

namespace zq {

enum ResultCode : long {
    kOk = 0,
    kErrMemory = -10000,       // "Memeory operation error"
    kErrTooLarge = -10001,     // "The parameter is to large"
    kErrTooSmall = -10002,     // "The parameter is to small"
    kErrBadChoice = -10003,    // "The Boolean|Enum parameter is wrong"
    kErrBadResult = -10004,    // "The result is not right"
    kErrWorkAttr = -10017,     // "The call funciton contion is not correct"
    kErrOpenFile = -10019,     // "Open file error"
    kErrNullPointer = -10022,  // "Found NULL pointer"
    kErrNoSource = -10023,     // "Not enough source"
    kErrUnknown = -20000,      // "Unknown error number"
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
