// SCPI error numbers the simulator queues, each with its standard text, written once.
#ifndef ZQSIM_ERRORS_H
#define ZQSIM_ERRORS_H

#include <string_view>

namespace zqsim {

// Each entry is X(name, code, text). The enum and errorText's switch both expand this list, so one
// entry adds both the enumerator and its text. Two entries with the same code would give duplicate
// case labels in that switch and fail to compile.
#define ZQSIM_ERRORS(X)                                         \
    X(NoError, 0, "No error")                                   \
    X(CommandError, -100, "Command error")                      \
    X(SyntaxError, -102, "Syntax error")                        \
    X(DataTypeError, -104, "Data type error")                   \
    X(ParameterNotAllowed, -108, "Parameter not allowed")       \
    X(MissingParameter, -109, "Missing parameter")              \
    X(UndefinedHeader, -113, "Undefined header")                \
    X(HeaderSuffixOutOfRange, -114, "Header suffix out of range") \
    X(InvalidSuffix, -131, "Invalid suffix")                    \
    X(SuffixNotAllowed, -138, "Suffix not allowed")             \
    X(TriggerIgnored, -211, "Trigger ignored")                  \
    X(DataOutOfRange, -222, "Data out of range")                \
    X(TooMuchData, -223, "Too much data")                       \
    X(IllegalParameterValue, -224, "Illegal parameter value")   \
    X(QueueOverflow, -350, "Queue overflow")                    \
    X(InputBufferOverrun, -363, "Input buffer overrun")         \
    X(QueryInterrupted, -410, "Query INTERRUPTED")              \
    X(QueryUnterminated, -420, "Query UNTERMINATED")

// The underlying int is the SCPI number itself: static_cast<int>(Error::UndefinedHeader) is -113,
// and NoError is 0.
enum class Error : int {
#define ZQSIM_ERROR_ENUM(name, code, text) name = code,
    ZQSIM_ERRORS(ZQSIM_ERROR_ENUM)
#undef ZQSIM_ERROR_ENUM
};

// The standard text of an error number ("" for a number not in the list).
std::string_view errorText(Error e);

}  // namespace zqsim

#endif
