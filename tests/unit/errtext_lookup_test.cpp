/*
 * Tests the two static error-text tables (driver and instrument) and the lookups built on them.
 * The lookups come in three forms: one function per source, GetErrorInfo with an explicit type,
 * and SmartGetErrorInfo, which picks the source from the code's range. Each table ends in a
 * sentinel record whose text answers any code it lacks, and when a code appears more than once the
 * first record wins. VISA texts come from the installed FakeProvider's status description, and the
 * tests check both the text and the result VISA returns. A null buffer is refused before any
 * source is consulted.
 */
#include <gtest/gtest.h>

#include <climits>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "ZQ5082drive.h"
#include "error/texts.h"
#include "platform/visa/fake_provider.h"

using zq::errtext::Table;

namespace {

// Fills the buffer with 'x' first, so a function that writes no NUL fails the memchr check instead
// of passing by chance.
std::string text(long (*fn)(long, char *), long code, long *result = nullptr) {
    char buf[256];
    std::memset(buf, 'x', sizeof buf);
    long r = fn(code, buf);
    if (result != nullptr) *result = r;
    EXPECT_NE(std::memchr(buf, '\0', sizeof buf), nullptr) << "not NUL-terminated";
    return buf;
}

// Same prefill as text(), without the terminator check.
std::string byType(unsigned short type, long code, long *result = nullptr) {
    char buf[256];
    std::memset(buf, 'x', sizeof buf);
    long r = GetErrorInfo(type, code, buf);
    if (result != nullptr) *result = r;
    return buf;
}

TEST(ErrorTextTables, ShapeAndSentinel) {
    struct Case {
        Table table;
        std::size_t records;
        std::size_t distinctCodes;
    };
    // The driver table has 28 distinct codes; the instrument table has 248 records but only 182
    // codes, so its codes repeat.
    const Case cases[] = {{zq::errtext::driverTable(), 28, 28}, {zq::errtext::instrumentTable(), 248, 182}};
    for (const Case &c : cases) {
        ASSERT_EQ(c.table.size, c.records);
        std::set<long> codes;
        for (std::size_t i = 0; i < c.table.size; ++i) {
            const auto &r = c.table.records[i];
            ASSERT_NE(std::memchr(r.text, '\0', sizeof r.text), nullptr);
            EXPECT_GT(std::strlen(r.text), 0u);
            // Only the last record may carry the sentinel code.
            EXPECT_EQ(r.code == zq::errtext::kSentinelCode, i == c.table.size - 1) << "sentinel only at the end";
            codes.insert(r.code);
        }
        EXPECT_EQ(codes.size(), c.distinctCodes);
        EXPECT_STREQ(c.table.records[c.table.size - 1].text, "Unknown error number");
    }
}

TEST(ErrorTextTables, DriverCodesInOrder) {
    Table t = zq::errtext::driverTable();
    EXPECT_EQ(t.records[0].code, 0);
    // Record i holds -9999 - i, so records 1 to 26 run from -10000 down to -10025; with code 0 and
    // the sentinel, that makes 28 records.
    for (int i = 1; i <= 26; ++i) EXPECT_EQ(t.records[i].code, -9999 - i);
    EXPECT_STREQ(t.records[1].text, "Memeory operation error");
    EXPECT_STREQ(t.records[18].text, "The call funciton contion is not correct");
    EXPECT_STREQ(t.records[26].text, "The file is too large to operate");
}

TEST(ErrorTextTables, InstrumentRecordsInOrder) {
    Table t = zq::errtext::instrumentTable();
    struct Row {
        std::size_t index;
        long code;
        const char *text;
    };
    // Spot checks across the instrument table; the codes are grouped but not sorted, as the row
    // with 1700 after the 2000 group shows.
    const Row rows[] = {
        {0, 0, "No error"},
        {1, -1, "Undefined error"},
        {3, 1, "Attenuator hold setting over range;Power set to upper limit."},
        {10, 8, "Reference board: 10 Mhz reference signal bad or missing"},
        {26, -100, "Command error"},
        {29, -100, "Command error;LO: No low bandwidth ALC mode allowed."},
        {128, -257, "File name error;Only one \xA1\xB0:\xA1\xB1 is allowed."},  // GBK full-width quotes
        {129, -257, "File name error;Only one “@” is allowed."},
        {234, 2000, "error index: set port2c6 pdopenOrclose When CwFreq error."},
        {239, 1700, "Input Error: Wrong PhaseDetect Dir"},  // 1700 follows the 2000 group
        {246, 2100, "PL3316_RFJK::FilterSelect() parameter error."},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(t.records[r.index].code, r.code);
        EXPECT_STREQ(t.records[r.index].text, r.text);
    }
}

TEST(ErrorTextLookup, FirstRecordOfACodeWins) {
    Table t = zq::errtext::instrumentTable();
    std::map<long, std::string> first;
    // emplace keeps the first record for each code, so for -100 (records 26 and 29) the expected
    // text is record 26's "Command error".
    for (std::size_t i = 0; i < t.size; ++i) first.emplace(t.records[i].code, t.records[i].text);
    for (const auto &entry : first) {
        SCOPED_TRACE(entry.first);
        long result = 1;
        EXPECT_EQ(text(GetUserBoardErrorInfo, entry.first, &result), entry.second);
        EXPECT_EQ(result, 0);
    }
}

TEST(ErrorTextLookup, ByType) {
    struct Case {
        unsigned short type;
        long code;
        const char *text;
    };
    // Type 4 reads the driver table and type 5 the instrument table, and both answer an unknown
    // code with the sentinel text. Type 1 gives the user-interface text and type 2 another
    // library's text, while 0, 6, 7 and 65535 all fall back to "Error code N.".
    const Case cases[] = {
        {4, 0, "Succeed"},
        {5, 0, "No error"},
        {4, 5, "Unknown error number"},
        {4, -20000, "Unknown error number"},
        {4, -10022, "Found NULL pointer"},
        {5, -100, "Command error"},
        {5, 1, "Attenuator hold setting over range;Power set to lower limit."},
        {5, 2100, "PL3316_RFJK::FilterSelect() parameter error."},
        {5, -213, "Init ignored"},
        {5, -257, "File name error"},
        {5, 99999, "Unknown error number"},
        {1, -1, "No user interface is available in this process."},
        {2, 0, "Success."},
        {0, 7, "Error code 7."},
        {6, 7, "Error code 7."},
        {7, 7, "Error code 7."},  // like type 0
        {65535, 7, "Error code 7."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.code));
        long result = 1;
        EXPECT_EQ(byType(c.type, c.code, &result), c.text);
        EXPECT_EQ(result, 0);
    }
}

TEST(ErrorTextLookup, SmartChoosesBySourceRange) {
    zq::visa::FakeProvider fake;  // VISA texts come from the provider's viStatusDesc
    fake.install();
    struct Case {
        long code;
        std::string text;
    };
    // VISA-range codes go to the provider, even its top code -1073807105; -10000 to -20000 use the
    // driver table, where -20000 gets the sentinel text; -1 to -152 use the user-interface
    // library, so -100 is not the instrument's "Command error"; everything else, including 0, 1
    // and -153, gets the general text.
    const Case cases[] = {
        {-1073807339, "VI_ERROR_TMO: The time-out expired before the operation completed."},
        {-1073807105, "Unknown status value 0xBFFF00FF."},  // the top of the VISA range
        {-1073807104, "Error code -1073807104."},
        {-10017, "The call funciton contion is not correct"},
        {-10000, "Memeory operation error"},
        {-20000, "Unknown error number"},
        {-9999, "Error code -9999."},
        {-20001, "Error code -20001."},
        {-100, "User interface library error -100."},  // not the instrument's "Command error"
        {-152, "User interface library error -152."},
        {-153, "Error code -153."},
        {0, "No error."},
        {1, "Error code 1."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(text(SmartGetErrorInfo, c.code), c.text);
    }
}

TEST(ErrorTextLookup, VisaTextComesFromStatusDescWithSessionZero) {
    zq::visa::FakeProvider fake;
    fake.install();
    long result = 1;
    EXPECT_EQ(text(GetVisaErrorInfo, VI_ERROR_CONN_LOST, &result),
              "VI_ERROR_CONN_LOST: The connection to the instrument was lost.");
    EXPECT_EQ(result, VI_SUCCESS);
    auto calls = fake.calls(zq::visa::Op::StatusDesc);
    ASSERT_EQ(calls.size(), 1u);
    // The text is requested with session VI_NULL, and the status travels as the call's value.
    EXPECT_EQ(calls[0].session, VI_NULL);
    EXPECT_EQ(static_cast<ViStatus>(calls[0].value), VI_ERROR_CONN_LOST);

    // Whatever VISA returns is the result; an unknown status is VISA's warning.
    EXPECT_EQ(text(GetVisaErrorInfo, 0x3FFF7777, &result), "Unknown status value 0x3FFF7777.");
    EXPECT_EQ(result, VI_WARN_UNKNOWN_STATUS);
    // A VISA that refuses still leaves a text.
    fake.failNext(zq::visa::Op::StatusDesc, VI_ERROR_INV_OBJECT);
    EXPECT_EQ(text(GetVisaErrorInfo, VI_ERROR_TMO, &result),
              "VI_ERROR_TMO: The time-out expired before the operation completed.");
    EXPECT_EQ(result, VI_ERROR_INV_OBJECT);
    // A code wider than 32 bits is no VISA status.
#if LONG_MAX > 2147483647L
    fake.clearCalls();
    // On a platform with 64-bit long, a code outside 32 bits is answered locally, and the provider
    // records no call.
    EXPECT_EQ(text(GetVisaErrorInfo, -5000000000L, &result), "Unknown status value -5000000000.");
    EXPECT_EQ(result, VI_WARN_UNKNOWN_STATUS);
    EXPECT_TRUE(fake.calls().empty());
#endif
}

TEST(ErrorTextLookup, NullBufferIsRefusedByEveryFunction) {
    zq::visa::FakeProvider fake;
    fake.install();
    long (*const functions[])(long, char *) = {SmartGetErrorInfo, GetUserApiErrorInfo, GetUserBoardErrorInfo,
                                               GetUirErrorInfo,   GetFmtIoErrorInfo,   GetDefaultErrorInfo,
                                               GetVisaErrorInfo};
    for (auto fn : functions) {
        // Every code, including a VISA one, gives -10022 when the buffer is null.
        for (long code : {0L, -1L, -10022L, -1073807339L}) EXPECT_EQ(fn(code, nullptr), -10022);
    }
    for (unsigned short type = 0; type <= 7; ++type) EXPECT_EQ(GetErrorInfo(type, 0, nullptr), -10022);
    EXPECT_TRUE(fake.calls().empty()) << "VISA is not asked for a text nobody can receive";
}

}  // namespace
