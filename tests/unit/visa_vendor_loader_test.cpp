/*
 * Loads VISA libraries built for the tests, named by the ZQ_VISA_STUB_* macros, through
 * loadVendorProvider and checks the resulting provider. A complete library serves every operation
 * and passes its handles and statuses through, a missing viFlush is tolerated, and a library that
 * lacks a symbol, fails viOpenDefaultRM or cannot be loaded is refused with a reason that starts
 * with its path. The later tests cover the process-wide choice read from ZQ5082_VISA_LIBRARY,
 * where setenv must come before resetProviderChoiceForTesting so that the next VISA call chooses
 * again. TearDown unsets the variable and resets again so that later tests start unbound.
 */
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/visa/provider.h"
#include "test_platform.h"

// The stand-in libraries come from tests/visa_stub; without them there is nothing to load.
#if defined(ZQ_VISA_STUB_FULL) && defined(ZQ_VISA_STUB_MISSING) && defined(ZQ_VISA_STUB_RMFAILS)

namespace {

TEST(VisaVendorLoader, CompleteLibraryServesEveryOperation) {
    // Seeded with text so that the check below proves a successful load clears the reason.
    std::string why = "untouched";
    std::unique_ptr<zq::visa::Provider> vendor = zq::visa::loadVendorProvider(ZQ_VISA_STUB_FULL, &why);
    ASSERT_NE(vendor, nullptr) << why;
    EXPECT_EQ(why, "");
    // The name is "vendor " followed by the path exactly as it was passed.
    EXPECT_EQ(std::string(vendor->name()), std::string("vendor ") + ZQ_VISA_STUB_FULL);

    ViSession rm = 0, vi = 0;
    ASSERT_EQ(vendor->openDefaultRM(&rm), VI_SUCCESS);
    // The handle expected here is the library's own value, so the provider must hand it back as
    // is.
    EXPECT_EQ(rm, 0x5AB0u);
    ViFindList list = 0;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    // "?*" matches every resource; the library reports one, so the next findNext must report no
    // more.
    ASSERT_EQ(vendor->findRsrc(rm, "?*", &list, &count, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "STUB0::7::INSTR");
    EXPECT_EQ(vendor->findNext(list, desc), VI_ERROR_RSRC_NFOUND);
    ASSERT_EQ(vendor->open(rm, "STUB0::7::INSTR", 0, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(vi, 0x5AB1u);
    EXPECT_EQ(vendor->setAttribute(vi, VI_ATTR_TMO_VALUE, 30000), VI_SUCCESS);
    ViUInt16 manf = 0;
    EXPECT_EQ(vendor->getAttribute(vi, VI_ATTR_MANF_ID, &manf), VI_SUCCESS);
    EXPECT_EQ(manf, 0x5A5A);
    ViUInt32 n = 0;
    // 6 is the length of "*IDN?\n", newline included.
    EXPECT_EQ(vendor->write(vi, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, &n), VI_SUCCESS);
    EXPECT_EQ(n, 6u);
    unsigned char buf[32];
    EXPECT_EQ(vendor->read(vi, buf, sizeof buf, &n), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), n), "stub reply\n");
    EXPECT_EQ(vendor->statusDesc(VI_NULL, VI_ERROR_TMO, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "stub status 0xBFFF0015");
    EXPECT_EQ(vendor->close(vi), VI_SUCCESS);
}

// viFlush is optional: a library without it serves, and its flush does nothing.
TEST(VisaVendorLoader, FlushIsOptional) {
    std::string why;
    std::unique_ptr<zq::visa::Provider> without = zq::visa::loadVendorProvider(ZQ_VISA_STUB_FULL, &why);
    ASSERT_NE(without, nullptr) << why;
    // This library has no viFlush, so flush succeeds for any handle and mask without reaching the
    // library.
    EXPECT_EQ(without->flush(0x5AB1u, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);

#ifdef ZQ_VISA_STUB_FLUSH
    std::unique_ptr<zq::visa::Provider> with = zq::visa::loadVendorProvider(ZQ_VISA_STUB_FLUSH, &why);
    ASSERT_NE(with, nullptr) << why;
#if defined(_WIN32)
    // GetModuleHandleA finds only a module that is already loaded, so a non-null result shows the
    // provider loaded this library; it adds no reference, so nothing is freed.
    HMODULE library = ::GetModuleHandleA(ZQ_VISA_STUB_FLUSH);  // loaded by the provider
    ASSERT_NE(library, nullptr);
    auto lastMask = reinterpret_cast<ViUInt16 (*)()>(reinterpret_cast<void *>(::GetProcAddress(library, "stubLastFlushMask")));
#else
    // RTLD_NOLOAD returns a handle only for a library that is already loaded; it still adds a
    // reference, which dlclose below drops.
    void *library = ::dlopen(ZQ_VISA_STUB_FLUSH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto lastMask = reinterpret_cast<ViUInt16 (*)()>(::dlsym(library, "stubLastFlushMask"));
#endif
    ASSERT_NE(lastMask, nullptr);
    EXPECT_EQ(with->flush(0x5AB1u, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD), VI_SUCCESS);
    // The library records the mask its viFlush received, so this shows that the provider forwarded
    // the caller's mask unchanged.
    EXPECT_EQ(lastMask(), VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD);
    // An unknown handle makes the library fail, and that status reaches the caller while the mask
    // still arrives.
    EXPECT_EQ(with->flush(0x1234u, VI_IO_IN_BUF_DISCARD), VI_ERROR_INV_OBJECT) << "the library's status, unchanged";
    EXPECT_EQ(lastMask(), VI_IO_IN_BUF_DISCARD);
#if !defined(_WIN32)
    ::dlclose(library);
#endif
#endif
}

TEST(VisaVendorLoader, IncompleteOrUnusableLibrariesAreRefused) {
    struct Case {
        const char *path;
        const char *reason;
    };
    // Each reason is the text that must follow the path; for an unloadable path only ": " is
    // fixed, since the rest comes from the system loader.
    const Case cases[] = {
        {ZQ_VISA_STUB_MISSING, ": missing viStatusDesc"},
        {ZQ_VISA_STUB_RMFAILS, ": viOpenDefaultRM failed with 0xBFFF009E"},
        {"/nonexistent/libvisa.so", ": "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        std::string why;
        EXPECT_EQ(zq::visa::loadVendorProvider(c.path, &why), nullptr);
        // rfind(x, 0) == 0 is a prefix test: why must begin with the path and its reason.
        EXPECT_EQ(why.rfind(std::string(c.path) + c.reason, 0), 0u) << why;
    }
}

// The process-wide choice, made at the first VISA call from ZQ5082_VISA_LIBRARY.
struct ChoiceCase {
    const char *library;
    const char *provider;  // name prefix of the provider that must serve
    ViSession rm;          // the resource manager handed out (0: any)
};

// Names are indexed by the order of the Values below, so both lists must stay the same length and
// in the same order.
std::string choiceName(const ::testing::TestParamInfo<ChoiceCase> &info) {
    static const char *const names[] = {"Complete", "MissingSymbol", "ResourceManagerFails", "BuiltinWord"};
    return names[info.index];
}

class VisaVendorChoice : public ::testing::TestWithParam<ChoiceCase> {
protected:
    void TearDown() override {
        ::unsetenv("ZQ5082_VISA_LIBRARY");
        zq::visa::resetProviderChoiceForTesting();
    }
};

TEST_P(VisaVendorChoice, FirstCallBindsTheChosenLibrary) {
    ::setenv("ZQ5082_VISA_LIBRARY", GetParam().library, 1);
    // The reset must follow setenv, because only the next VISA call reads the variable.
    zq::visa::resetProviderChoiceForTesting();
    ViSession rm = 0;
    ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
    // On failure providerChoice is printed, which carries the fallback reason.
    EXPECT_EQ(std::string(zq::visa::activeProvider().name()).rfind(GetParam().provider, 0), 0u)
        << zq::visa::providerChoice();
    if (GetParam().rm != 0) {
        EXPECT_EQ(rm, GetParam().rm);
    }
    // The choice holds for the life of the process.
    ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 1);
    // The variable changes without a reset, so this call must still use the provider bound by the
    // first call.
    ViSession again = 0;
    ASSERT_EQ(zqViOpenDefaultRM(&again), VI_SUCCESS);
    EXPECT_EQ(std::string(zq::visa::activeProvider().name()).rfind(GetParam().provider, 0), 0u);
}

// A library that lacks a symbol or whose resource manager fails falls back to builtin, whose
// handle is not fixed, hence rm 0.
INSTANTIATE_TEST_SUITE_P(Libraries, VisaVendorChoice,
                         ::testing::Values(ChoiceCase{ZQ_VISA_STUB_FULL, "vendor", 0x5AB0u},
                                           ChoiceCase{ZQ_VISA_STUB_MISSING, "builtin", 0},
                                           ChoiceCase{ZQ_VISA_STUB_RMFAILS, "builtin", 0},
                                           ChoiceCase{"builtin", "builtin", 0}),
                         choiceName);

TEST(VisaVendorChoiceReason, FallbackSaysWhy) {
    ::setenv("ZQ5082_VISA_LIBRARY", ZQ_VISA_STUB_MISSING, 1);
    zq::visa::resetProviderChoiceForTesting();
    // providerChoice is called right after the reset with no VISA call in between, and still
    // reports the fallback with the loader's reason in parentheses.
    EXPECT_EQ(zq::visa::providerChoice(), std::string("builtin (") + ZQ_VISA_STUB_MISSING + ": missing viStatusDesc)");
    ::unsetenv("ZQ5082_VISA_LIBRARY");
    // Leaves the process unbound for the tests that follow.
    zq::visa::resetProviderChoiceForTesting();
}

}  // namespace

#elif defined(_WIN32)

// The suite compiles only when all three library macros are defined; elsewhere without them no
// test appears at all.
TEST(VendorLoader, NeedsTheStandInLibraries) {
    GTEST_SKIP() << "the stand-in VISA libraries (tests/visa_stub) are built for Linux only";
}

#endif
