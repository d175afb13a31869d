// libFuzzer target: a find expression and a resource name, separated by the
// first line feed of the input.
//
// Compiling either refuses the expression or gives a matcher; matching any
// name ends (libFuzzer's time-out catches a matcher that backtracks without
// bound) and, for an expression without a character set (where a range such
// as [Z-a] holds letters of one case only), does not depend on the name's letter case.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/visa/find_expr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t split = input.find('\n');
    const std::string expr = input.substr(0, split);
    std::string name = split == std::string::npos ? std::string("TCPIP0::192.168.1.5::5025::SOCKET")
                                                  : input.substr(split + 1);
    if (name.size() > 256) name.resize(256);
    zq::visa::FindExpression e;
    const ViStatus status = e.compile(expr.c_str());
    if (status != VI_SUCCESS) {
        if (status != VI_ERROR_INV_EXPR) std::abort();
        return 0;
    }
    const bool hit = e.matches(name);
    std::string upper = name;
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (expr.find('[') == std::string::npos && e.matches(upper) != hit) std::abort();
    e.matches("");
    e.matches("GPIB0::7::INSTR");
    return 0;
}
