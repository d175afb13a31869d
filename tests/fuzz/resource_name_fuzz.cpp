// libFuzzer target: any text as a VISA resource name.
//
// Parsing either refuses it or fills the name; a name that parses has a
// canonical form that parses again to the same canonical form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/visa/resource_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    zq::visa::ResourceName name;
    const ViStatus status = zq::visa::parseResourceName(text.c_str(), &name);
    if (status != VI_SUCCESS) {
        if (status != VI_ERROR_INV_RSRC_NAME) std::abort();
        return 0;
    }
    const std::string canonical = name.canonical();
    zq::visa::ResourceName again;
    if (zq::visa::parseResourceName(canonical.c_str(), &again) != VI_SUCCESS || again.canonical() != canonical) {
        std::fprintf(stderr, "resource name fuzz: \"%s\" gives \"%s\", which does not parse back\n", text.c_str(),
                     canonical.c_str());
        std::abort();
    }
    name.interfaceType();
    name.className();
    name.hostAddress();
    return 0;
}
