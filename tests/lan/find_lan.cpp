// Prints what the built-in VISA's find gives for each expression on the
// command line, one resource name a line: the LAN test runs it in a
// namespace of its own to check the find searches the LAN.
#include <cstdio>

#include "platform/visa/builtin_provider.h"

int main(int argc, char **argv) {
    zq::visa::BuiltinProvider provider;
    ViSession rm = VI_NULL;
    if (provider.openDefaultRM(&rm) != VI_SUCCESS) return 1;
    for (int i = 1; i < argc; ++i) {
        ViFindList list = VI_NULL;
        ViUInt32 count = 0;
        char desc[VI_FIND_BUFLEN] = "";
        const ViStatus status = provider.findRsrc(rm, argv[i], &list, &count, desc);
        std::printf("%s: %u\n", argv[i], static_cast<unsigned>(count));
        if (status != VI_SUCCESS) continue;
        std::printf("%s\n", desc);
        for (ViUInt32 n = 1; n < count && provider.findNext(list, desc) == VI_SUCCESS; ++n) std::printf("%s\n", desc);
        provider.close(list);
    }
    provider.close(rm);
    return 0;
}
