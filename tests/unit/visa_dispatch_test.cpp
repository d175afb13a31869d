/*
 * Tests the layer behind the zqVi* calls. It covers per-call tracing into a session-record file
 * and reading that file back, the choice of provider from the environment, and mapping exceptions
 * thrown by a provider to statuses. A FakeProvider is installed so the zqVi* calls reach it.
 * trace::traceToFile starts tracing to a path, and passing nullptr stops it; only calls made
 * between the two appear in the file. Trace files go in gtest's temp directory with the process id
 * in their name.
 */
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
#include "platform/visa/trace_record.h"
#include "test_platform.h"

using zq::visa::FakeProvider;
namespace trace = zq::visa::trace;

namespace {

std::string tempPath(const char *stem) {
    return ::testing::TempDir() + stem + std::to_string(::getpid()) + ".log";
}

// Returns every line of the file without its newline, or nothing if the file cannot be opened.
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
    // Expected escapes: newline, CR and tab as backslash letters, quote and backslash escaped, any
    // other byte outside printable ASCII as uppercase \xHH, and the whole string in quotes, so an
    // empty input gives "".
    const Case cases[] = {
        {"*IDN?;\n", "\"*IDN?;\\n\""},
        {"a\r\tb", "\"a\\r\\tb\""},
        {"q\"\\", "\"q\\\"\\\\\""},
        {std::string("\x00\x7F\xB0\xFF", 4), "\"\\x00\\x7F\\xB0\\xFF\""},
        {"", "\"\""},
    };
    for (const Case &c : cases) EXPECT_EQ(trace::escape(c.bytes.data(), c.bytes.size()), c.escaped);
}

TEST(VisaTrace, OneLinePerCallWithTimeSessionKindBytesAndStatus) {
    const std::string path = tempPath("visa_trace_");
    // Removes a leftover file so the new one starts with the header line.
    std::remove(path.c_str());
    FakeProvider fake;
    fake.install();
    ViSession rm = VI_NULL, vi = VI_NULL, failed = VI_NULL;
    ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);  // before tracing: not in the file

    ASSERT_TRUE(trace::traceToFile(path.c_str()));
    ASSERT_EQ(zqViOpen(rm, "TCPIP0::127.0.0.1::5025::SOCKET", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    // Only the next Open fails. A failed open is traced as a plain call under the parent rm
    // (0x00000001) instead of as an open record.
    fake.failNext(zq::visa::Op::Open, VI_ERROR_RSRC_NFOUND);
    zqViOpen(rm, "GPIB0::5::INSTR", VI_NO_LOCK, 0, &failed);
    zqViSetAttribute(vi, VI_ATTR_TMO_VALUE, 30000);
    zqViSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE);  // as the driver's sessions read
    ViUInt16 termEn = 0;
    zqViGetAttribute(vi, VI_ATTR_TERMCHAR_EN, &termEn);
    zqViWrite(vi, reinterpret_cast<const unsigned char *>("*IDN?;\n"), 7, nullptr);
    // The first read gets these 11 bytes, ended by the termination character; the second finds
    // nothing and times out with ret=0.
    fake.queueReply("ZQ,5082,\xB0\xA1\n");
    unsigned char buf[64];
    zqViRead(vi, buf, sizeof buf, nullptr);
    zqViRead(vi, buf, sizeof buf, nullptr);
    zqViFlush(vi, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD);
    // A call on an unknown handle is still traced, under that handle.
    zqViClose(0xBAD);
    zqViClose(vi);
    ASSERT_TRUE(trace::traceToFile(nullptr));
    zqViClose(rm);  // after tracing: not in the file
    EXPECT_FALSE(trace::enabled());

    std::vector<std::string> got = lines(path);
    // Each line, after its elapsed-time prefix, gives the session, the kind, the payload, the
    // status in hex and by name, and extras such as ret.
    const char *const expected[] = {
        "0x00000002 open \"TCPIP0::127.0.0.1::5025::SOCKET\" rm=0x00000001 mode=0 timeout=0 -> 0x00000000 VI_SUCCESS",
        "0x00000001 call viOpen \"GPIB0::5::INSTR\" mode=0 timeout=0 -> 0xBFFF0011 VI_ERROR_RSRC_NFOUND",
        "0x00000002 call viSetAttribute VI_ATTR_TMO_VALUE=30000 -> 0x00000000 VI_SUCCESS",
        "0x00000002 call viSetAttribute VI_ATTR_TERMCHAR_EN=1 -> 0x00000000 VI_SUCCESS",
        "0x00000002 call viGetAttribute VI_ATTR_TERMCHAR_EN -> 0x00000000 VI_SUCCESS 1",
        "0x00000002 write \"*IDN?;\\n\" count=7 -> 0x00000000 VI_SUCCESS",
        "0x00000002 read \"ZQ,5082,\\xB0\\xA1\\n\" count=64 -> 0x3FFF0005 VI_SUCCESS_TERM_CHAR ret=11",
        "0x00000002 read \"\" count=64 -> 0xBFFF0015 VI_ERROR_TMO ret=0",
        "0x00000002 call viFlush mask=0x0044 -> 0x00000000 VI_SUCCESS",
        "0x00000BAD call viClose -> 0xBFFF000E VI_ERROR_INV_OBJECT",
        "0x00000002 close -> 0x00000000 VI_SUCCESS",
    };
    // One header line comes before the call lines.
    ASSERT_EQ(got.size(), 1 + sizeof expected / sizeof expected[0]);
    EXPECT_EQ(got[0], "zq5082-record 1");
    // The "+<digits> " elapsed prefix changes from run to run, so it is matched and cut off before
    // comparing.
    const std::regex elapsed(R"(^\+\d+ )");
    for (std::size_t i = 1; i < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(got[i], m, elapsed));
        EXPECT_EQ(got[i].substr(m.length()), expected[i - 1]);
    }
    std::remove(path.c_str());
}

// The trace is a session record: the replay reads back the bytes and statuses it wrote.
TEST(VisaTrace, ReadsBackAsASessionRecord) {
    const std::string path = tempPath("visa_trace_record_");
    std::remove(path.c_str());
    FakeProvider fake;
    fake.install();
    ViSession rm = VI_NULL, vi = VI_NULL;
    ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_TRUE(trace::traceToFile(path.c_str()));
    trace::note("a \"quoted\" note");
    ASSERT_EQ(zqViOpen(rm, "TCPIP0::h::5025::SOCKET", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    // Includes a NUL, a high byte, a backslash, a quote, CR and LF, so the escaping must
    // round-trip exactly.
    const std::string sent("A\x00\xFF\\\"\r\n", 7);
    zqViWrite(vi, reinterpret_cast<const unsigned char *>(sent.data()), static_cast<ViUInt32>(sent.size()), nullptr);
    fake.queueReply("1\n");
    unsigned char buf[8];
    // A count of 2 is met by "1\n", so this read ends with VI_SUCCESS_MAX_CNT; the next one finds
    // nothing.
    zqViRead(vi, buf, 2, nullptr);
    zqViRead(vi, buf, sizeof buf, nullptr);
    zqViClose(vi);
    trace::traceToFile(nullptr);

    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<zq::record::Line> got;
    std::size_t bad = 0;
    std::string why;
    ASSERT_TRUE(zq::record::parseRecord(text.str(), got, &bad, &why)) << bad << ": " << why << "\n" << text.str();
    // Six records: note, open, write, two reads and close.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].kind, zq::record::Kind::Note);
    EXPECT_EQ(got[0].bytes, "a \"quoted\" note");
    EXPECT_EQ(got[1].kind, zq::record::Kind::Open);
    EXPECT_EQ(got[1].bytes, "TCPIP0::h::5025::SOCKET");
    EXPECT_EQ(got[2].kind, zq::record::Kind::Write);
    EXPECT_EQ(got[2].bytes, sent);
    EXPECT_EQ(got[2].session, got[1].session);
    EXPECT_EQ(got[3].bytes, "1\n");
    EXPECT_EQ(got[3].status, static_cast<std::uint32_t>(VI_SUCCESS_MAX_CNT));
    EXPECT_EQ(got[4].bytes, "");
    EXPECT_EQ(got[4].status, static_cast<std::uint32_t>(VI_ERROR_TMO));
    EXPECT_EQ(got[5].kind, zq::record::Kind::Close);
    // number counts file lines: header 1, note 2, open 3, write 4, first read 5.
    EXPECT_EQ(got[3].number, 5u);  // the header is line 1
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
    // The existing line is kept, and no header is added to a file that already has content.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "earlier line");
    EXPECT_NE(got[1].find("viOpenDefaultRM -> 0x00000000 VI_SUCCESS rm=0x00000001"), std::string::npos);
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
    // Forces the next zqVi* call to choose again, reading the environment variables just set.
    zq::visa::resetProviderChoiceForTesting();

    ViSession rm = VI_NULL;
    // The first call makes the choice, starts tracing to ZQ5082_TRACE and writes a note naming the
    // choice before the call's own line.
    ASSERT_EQ(zqViOpenDefaultRM(&rm), VI_SUCCESS);
    EXPECT_STREQ(zq::visa::activeProvider().name(), "builtin");
    EXPECT_EQ(zq::visa::providerChoice(), "builtin (ZQ5082_VISA_LIBRARY=builtin)");
    trace::traceToFile(nullptr);
    std::vector<std::string> got = lines(path);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "zq5082-record 1");
    EXPECT_NE(got[1].find(" - note \"VISA provider: builtin (ZQ5082_VISA_LIBRARY=builtin)\""), std::string::npos);
    EXPECT_NE(got[2].find("viOpenDefaultRM -> 0x00000000 VI_SUCCESS"), std::string::npos);

    ::unsetenv("ZQ5082_VISA_LIBRARY");
    ::unsetenv("ZQ5082_TRACE");
    // Leaves no stored choice behind once the variables are unset.
    zq::visa::resetProviderChoiceForTesting();
    std::remove(path.c_str());
}

TEST(VisaProviderChoice, BuiltinWordAndBadPaths) {
    std::string why;
    // The word is matched without regard to case; it selects no vendor library and says why.
    EXPECT_EQ(zq::visa::chooseVendorProvider("BuiltIn", &why), nullptr);
    EXPECT_EQ(why, "ZQ5082_VISA_LIBRARY=builtin");
    // A path that does not load also gives nullptr, with the reason starting with the path.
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
    // Each override throws, so the dispatch layer's catch path is the only one exercised.
    ViStatus write(ViSession, const unsigned char *, ViUInt32, ViUInt32 *) override { throw std::bad_alloc(); }
    ViStatus read(ViSession, unsigned char *, ViUInt32, ViUInt32 *) override { throw std::runtime_error("boom"); }
    ViStatus flush(ViSession, ViUInt16) override { throw std::bad_alloc(); }
};

TEST(VisaDispatch, ExceptionsBecomeStatuses) {
    ThrowingProvider provider;
    provider.install();
    unsigned char buf[4] = {0};
    // Nonzero so the check below proves that the count is cleared when the call throws.
    ViUInt32 n = 5;
    // std::bad_alloc maps to VI_ERROR_ALLOC, and any other exception (here std::runtime_error) to
    // VI_ERROR_SYSTEM_ERROR.
    EXPECT_EQ(zqViWrite(1, buf, 4, &n), VI_ERROR_ALLOC);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(zqViRead(1, buf, 4, &n), VI_ERROR_SYSTEM_ERROR);
    EXPECT_EQ(zqViFlush(1, VI_IO_IN_BUF_DISCARD), VI_ERROR_ALLOC);
}

}  // namespace
