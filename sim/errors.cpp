/*
 * Builds a switch from the ZQSIM_ERRORS list, so every listed name gets its own case.
 */
#include "sim/errors.h"

namespace zqsim {

std::string_view errorText(Error e)
{
    switch (e) {
#define ZQSIM_ERROR_CASE(name, code, text) \
    case Error::name:                      \
        return text;
        ZQSIM_ERRORS(ZQSIM_ERROR_CASE)
#undef ZQSIM_ERROR_CASE
    }
    return "";
}

}  // namespace zqsim
