// zq5082 idn: the instrument's identity.
#include "cli/app.h"

namespace zqcli {
namespace {

// Reads the QurIdn query by name. It prints only on success; any other status is passed on as it
// is.
int run(Session &s, const Args &args) {
    if (!args.empty()) return usage(s, "idn takes no value");
    std::string idn;
    const int status = queryText(s, "QurIdn", &idn);
    if (status == kOk) emit(s, idn, {{"idn", idn}});
    return status;
}

}  // namespace

extern const Command idnCommand = {"idn", {{"idn", "the identity"}}, "  The instrument's identity reply (*IDN?).\n", run};

}  // namespace zqcli
