#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>


#include "platform/visa/fake_provider.h"
#include "platform/visa/provider.h"
#include "platform/visa/trace.h"
#include "test_platform.h"

using zq::visa::FakeProvider;
namespace trace = zq::visa::trace;

namespace {

std::string tempPath(const char *stem) {
    return ::testing::TempDir() + stem + std::to_string(::getpid()) + ".log";
}

std::vector<std::string> lines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(VisaTrace, EscapesBytes) {
    struct Case {
        std::string bytes;
        const char *escaped;
    };
    const Case cases[] = {
        {"*IDN?;\n", "\"*IDN?;\\n\""},
        {"a\r\tb", "\"a\\r\\tb\""},
        {"q\"\\", "\"q\\\"\\\\\""},
        {std::string("\x00\x7F\xB0\xFF", 4), "\"\\x00\\x7F\\xB0\\xFF\""},
        {"", "\"\""},
    };
    for (const Case &c : cases) EXPECT_EQ(trace::escape(c.bytes.data(), c.bytes.size()), c.escaped);
}

TEST(VisaTrace, OneLinePerCallWithTimeSessionOperationBytesAndStatus) {
    const std::string path = tempPath("visa_trace_");
    std::remove(path.c_str());
    FakeProvider fake;
    fake.install();
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);  // before tracing: not in the file

    ASSERT_TRUE(trace::traceToFile(path.c_str()));
    ASSERT_EQ(zqViOpen(rm, "TCPIP0::127.0.0.1::5025::SOCKET", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 30000);
    ViUInt16 termEn = 0;
    zqViGetAttribute(vi, VI_ATTR_TERMCHAR_EN, &termEn);
    zqViWrite(vi, reinterpret_cast<const unsigned char *>("*IDN?;\n"), 7, nullptr);
    fake.queueReply("ZQ,5082,\xB0\xA1\n");
    unsigned char buf[64];
    zqViRead(vi, buf, sizeof buf, nullptr);
    zqViRead(vi, buf, sizeof buf, nullptr);
    zqViFlush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD);
    zqViClose(0xBAD);
    ASSERT_TRUE(trace::traceToFile(nullptr));
    zqViClose(vi);  // after tracing: not in the file
    EXPECT_FALSE(trace::enabled());

    std::vector<std::string> got = lines(path);
    const char *const expected[] = {
        " 0x00000100 viOpen \"TCPIP0::127.0.0.1::5025::SOCKET\" mode=0 timeout=0 -> 0x00000000 VI_SUCCESS vi=0x00001000",
        " 0x00001000 viSetAttribute VI_ATTR_TMO_VALUE=30000 -> 0x00000000 VI_SUCCESS",
        " 0x00001000 viGetAttribute VI_ATTR_TERMCHAR_EN -> 0x00000000 VI_SUCCESS 0",
        " 0x00001000 viWrite count=7 \"*IDN?;\\n\" -> 0x00000000 VI_SUCCESS ret=7",
        " 0x00001000 viRead count=64 -> 0x3FFF0005 VI_SUCCESS_TERM_CHAR ret=11 \"ZQ,5082,\\xB0\\xA1\\n\"",
        " 0x00001000 viRead count=64 -> 0xBFFF0015 VI_ERROR_TMO ret=0 \"\"",
        " 0x00001000 viFlush mask=0x0044 -> 0x00000000 VI_SUCCESS",
        " 0x00000BAD viClose -> 0xBFFF000E VI_ERROR_INV_OBJECT",
    };
    ASSERT_EQ(got.size(), sizeof expected / sizeof expected[0]);
    const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6}$)");
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        ASSERT_GT(got[i].size(), 26u);
        EXPECT_TRUE(std::regex_match(got[i].substr(0, 26), stamp));
        EXPECT_EQ(got[i].substr(26), expected[i]);
    }
    std::remove(path.c_str());
}

TEST(VisaTrace, AppendsToAnExistingFile) {
    const std::string path = tempPath("visa_trace_append_");
    {
        std::ofstream out(path);
        out << "earlier line\n";
    }
    FakeProvider fake;
    fake.install();
    ASSERT_TRUE(trace::traceToFile(path.c_str()));
    ViSession rm;
    zqViOpenDefaultRM(&rm);
    trace::traceToFile(nullptr);
    std::vector<std::string> got = lines(path);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "earlier line");
    EXPECT_NE(got[1].find("viOpenDefaultRM -> 0x00000000 VI_SUCCESS rm=0x00000100"), std::string::npos);
    std::remove(path.c_str());
}

TEST(VisaTrace, UnwritablePathLeavesTracingOff) {
    EXPECT_FALSE(trace::traceToFile("/nonexistent-dir/trace.log"));
    EXPECT_FALSE(trace::enabled());
}

// Each test runs in a process of its own, so the first-use choice can be made here.
TEST(VisaProviderChoice, EnvironmentIsReadAtFirstUse) {
    const std::string path = tempPath("visa_trace_env_");
    std::remove(path.c_str());
    ::setenv("ZQ5082_VISA_LIBRARY", "builtin", 1);
    ::setenv("ZQ5082_TRACE", path.c_str(), 1);
    zq::visa::resetProviderChoiceForTesting();

    ViSession rm = VI_NULL;
    ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_STREQ(zq::visa::activeProvider().name(), "builtin");
    EXPECT_EQ(zq::visa::providerChoice(), "builtin (ZQ5082_VISA_LIBRARY=builtin)");
    trace::traceToFile(nullptr);
    std::vector<std::string> got = lines(path);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0].find("# VISA provider: builtin (ZQ5082_VISA_LIBRARY=builtin)"), std::string::npos);
    EXPECT_NE(got[1].find("viOpenDefaultRM -> 0x00000000 VI_SUCCESS"), std::string::npos);

    ::unsetenv("ZQ5082_VISA_LIBRARY");
    ::unsetenv("ZQ5082_TRACE");
    zq::visa::resetProviderChoiceForTesting();
    std::remove(path.c_str());
}

TEST(VisaProviderChoice, BuiltinWordAndBadPaths) {
    std::string why;
    EXPECT_EQ(zq::visa::chooseVendorProvider("BuiltIn", &why), nullptr);
    EXPECT_EQ(why, "ZQ5082_VISA_LIBRARY=builtin");
    EXPECT_EQ(zq::visa::chooseVendorProvider("/nonexistent/libvisa.so", &why), nullptr);
    EXPECT_EQ(why.rfind("/nonexistent/libvisa.so: ", 0), 0u) << why;
    // Unset: the usual names are tried; where none loads, each one's reason is given.
    if (auto vendor = zq::visa::chooseVendorProvider(nullptr, &why)) {
        EXPECT_EQ(std::string(vendor->name()).rfind("vendor ", 0), 0u);
    } else {
#if defined(_WIN32)
        EXPECT_NE(why.find("visa32.dll: "), std::string::npos) << why;
#else
        EXPECT_NE(why.find("libvisa.so.0: "), std::string::npos) << why;
        EXPECT_NE(why.find("libiovisa.so: "), std::string::npos) << why;
#endif
    }
}

// Nothing thrown inside a provider leaves the VISA calls.
class ThrowingProvider : public FakeProvider {
public:
    ViStatus write(ViSession, const unsigned char *, ViUInt32, ViUInt32 *) override { throw std::bad_alloc(); }
    ViStatus read(ViSession, unsigned char *, ViUInt32, ViUInt32 *) override { throw std::runtime_error("boom"); }
    ViStatus flush(ViSession, ViUInt16) override { throw std::bad_alloc(); }
};

TEST(VisaDispatch, ExceptionsBecomeStatuses) {
    ThrowingProvider provider;
    provider.install();
    unsigned char buf[4] = {0};
    ViUInt32 n = 5;
    EXPECT_EQ(zqViWrite(1, buf, 4, &n), VI_ERROR_ALLOC);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(zqViRead(1, buf, 4, &n), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViFlush(1, VI_IO_IN_BUF_DISCARD), VI_ERROR_ALLOC);
}

}  // namespace
