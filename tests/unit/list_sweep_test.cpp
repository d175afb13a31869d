// The list sweep's departures from the skeletons: the point count, the three
// list lines with their pauses, and the list queries; and the status
// registers' unsigned 32-bit rules.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "platform/visa/visa.h"

namespace {

using zq::visa::Op;

// The arrays are ten longer than a list, so a count above ZQ5082_LIST_POINTS can be passed while
// the caller's arrays still hold real values.
class ListSweep : public DriverTest {
protected:
    std::vector<double> freq = std::vector<double>(ZQ5082_LIST_POINTS + 10);
    std::vector<double> pow = std::vector<double>(ZQ5082_LIST_POINTS + 10);
    std::vector<double> dwell = std::vector<double>(ZQ5082_LIST_POINTS + 10);

    // Point i gets (i+1) MHz, and a dwell of 1000 + i. Its power starts at -10 dBm, rises 0.5 per
    // point and wraps back every 40 points. So the lines start 1 MHz, 2 MHz; -10, -9.5; 1000,
    // 1001.
    void fill() {
        for (std::size_t i = 0; i < freq.size(); ++i) {
            freq[i] = 1e6 * static_cast<double>(i + 1);
            pow[i] = 0.5 * static_cast<double>(i % 40) - 10.0;
            dwell[i] = 1000.0 + static_cast<double>(i);
        }
    }

    // Entries of one line: the commas plus one.
    static std::size_t entries(const std::string &line) {
        return line.empty() ? 0 : static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1;
    }
};

struct CountCase {
    long asked;
    unsigned used;
};

// Names each case in test output by the count it asks for.
void PrintTo(const CountCase &c, std::ostream *os) { *os << c.asked << " points"; }

class ListCount : public ListSweep, public ::testing::WithParamInterface<CountCase> {};

// The count is the low 16 bits of the caller's long, clamped to 2 .. 1601.
TEST_P(ListCount, ThreeLinesOfTheClampedCountWithAPauseAfterEach) {
    fill();
    unsigned long h = openInstrument();
    // The last stored slot, read before the call, shows whether a short count leaves it alone.
    const double untouched = zq5082Number.ListFreq[ZQ5082_LIST_POINTS - 1];
    ASSERT_EQ(ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), dwell.data(), GetParam().asked), 0);
    // ListSwepPointNum[0] holds the clamped count, not the one asked for.
    EXPECT_EQ(zq5082Number.ListSwepPointNum[0], GetParam().used);
    const std::vector<std::string> lines = fake.writes();
    ASSERT_EQ(lines.size(), 3u);
    // rfind at 0 tests a prefix. Frequencies and powers go out with three decimals and Hz or dBm,
    // and dwells as whole numbers with ns.
    EXPECT_EQ(lines[0].rfind(":SOURce:LIST:FREQuency 1000000.000Hz,2000000.000Hz", 0), 0u);
    EXPECT_EQ(lines[1].rfind(":SOURce:LIST:POWer -10.000dBm,-9.500dBm", 0), 0u);
    EXPECT_EQ(lines[2].rfind(":SOURce:LIST:DWELl 1000ns,1001ns", 0), 0u);
    for (const std::string &line : lines) {
        EXPECT_EQ(entries(line), GetParam().used);
        EXPECT_EQ(line.substr(line.size() - 2), ";\n");
    }
    // One pause of 1.0 follows each line, three in all.
    EXPECT_EQ(delays.delays(), (std::vector<double>{1.0, 1.0, 1.0}));
    // Copied point by point without limits; entries past the count are left alone.
    EXPECT_EQ(zq5082Number.ListFreq[GetParam().used - 1], freq[GetParam().used - 1]);
    // With a full list the last slot is itself a copied point, so it is checked for staying put
    // only when the count is shorter.
    if (GetParam().used < ZQ5082_LIST_POINTS) {
        EXPECT_EQ(zq5082Number.ListFreq[ZQ5082_LIST_POINTS - 1], untouched);
    }
}

// Traces: 2 + 65536 keeps its low 16 bits, 2, and -1 is 0xFFFF, 65535, clamped down to 1601. 0 and
// 1 are raised to 2, and 5000 falls to 1601.
INSTANTIATE_TEST_SUITE_P(Counts, ListCount,
                         ::testing::Values(CountCase{3, 3}, CountCase{1601, 1601}, CountCase{5000, 1601},
                                           CountCase{0, 2}, CountCase{1, 2}, CountCase{2 + 65536, 2},
                                           CountCase{-1, 1601}));

TEST_F(ListSweep, NullListStoresTheCountAndNothingElse) {
    fill();
    unsigned long h = openInstrument();
    const double before = zq5082Number.ListFreq[0];
    // A null dwell array gives -10022 with the count 50 already stored. No list is copied, nothing
    // is sent, no pause is taken, and the error is logged.
    EXPECT_EQ(ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), nullptr, 50), -10022);
    EXPECT_EQ(zq5082Number.ListSwepPointNum[0], 50);
    EXPECT_EQ(zq5082Number.ListFreq[0], before);
    EXPECT_TRUE(fake.writes().empty());
    EXPECT_TRUE(delays.delays().empty());
    EXPECT_EQ(newestEntry().code, -10022);
}

TEST_F(ListSweep, FailedLineSkipsTheLinesAfterItButNotThePauses) {
    fill();
    unsigned long h = openInstrument();
    // Only the first write fails, with a timeout.
    fake.failNext(Op::Write, VI_ERROR_TMO);
    EXPECT_EQ(ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), dwell.data(), 3), VI_ERROR_TMO);
    // writes() lists only writes that went through, while calls(Op::Write) shows the single
    // attempt: no line is tried after the failure.
    EXPECT_TRUE(fake.writes().empty());
    EXPECT_EQ(fake.calls(Op::Write).size(), 1u);
    // All three pauses still happen, although two lines were never tried.
    EXPECT_EQ(delays.delays(), (std::vector<double>{1.0, 1.0, 1.0}));
    // The lists are copied into the store before sending, so a failed send still leaves the new
    // values stored.
    EXPECT_EQ(zq5082Number.ListPow[2], pow[2]) << "the store keeps the new lists";
}

TEST_F(ListSweep, CountAloneSendsNothingAndShapesTheNextLines) {
    fill();
    unsigned long h = openInstrument();
    // Takes no handle, so it reaches no instrument and leaves stackCount() at 0. It only sets the
    // count that the next list line uses.
    EXPECT_EQ(ZQ5082_SetListSwepPointNum(100), 0);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(stackCount(), 0);
    // Command 80 builds the frequency list line from the store, with as many entries as the count
    // just set.
    EXPECT_EQ(SetScpiCmd(h, 80, 0, 0), 0);
    EXPECT_EQ(entries(fake.writes().at(0)), 100u);
}

// A client may have widened the count's limits: a line never holds more than the 1601 points of a list.
TEST_F(ListSweep, CountLimitsWidenedByAClientStillStopAtTheList) {
    fill();
    unsigned long h = openInstrument();
    // Raising ListSwepPointNum[1] to 65535 lets 5000 through the clamp, yet the line still holds
    // 1601 entries.
    zq5082Number.ListSwepPointNum[1] = 65535;
    EXPECT_EQ(ZQ5082_SetListSwepPara(h, freq.data(), pow.data(), dwell.data(), 5000), 0);
    EXPECT_EQ(entries(fake.writes().at(0)), 1601u);
    // ListFreqUpper keeping 6e9 shows that no copy ran past the end of ListFreq.
    EXPECT_EQ(zq5082Number.ListFreqUpper, 6e9) << "nothing copied past the list";
}

// One reply to a list-power query, with the values expected at the start of both arrays.
struct ReplyCase {
    const char *label;
    std::string reply;
    std::vector<double> values;  // what indexes 0.. hold afterwards
};

void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.label; }

class ListReply : public ListSweep, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ListReply, TokensAtBlanksAndCommasIntoTheArrayAndTheList) {
    unsigned long h = openInstrument();
    // The first eight stored powers and every caller slot are preset, to show exactly where
    // writing stops.
    for (int i = 0; i < 8; ++i) zq5082Number.ListPow[i] = 99;
    std::vector<double> out(ZQ5082_LIST_POINTS, -1.0);
    fake.queueReply(GetParam().reply);
    ASSERT_EQ(ZQ5082_QurSwplListPow(h, out.data()), 0);
    for (std::size_t i = 0; i < GetParam().values.size(); ++i) {
        EXPECT_EQ(out[i], GetParam().values[i]) << "index " << i;
        EXPECT_EQ(zq5082Number.ListPow[i], GetParam().values[i]) << "index " << i;
    }
    const std::size_t n = GetParam().values.size();
    // Index n, one past the last token, keeps -1 in the caller's array and 99 in the store.
    EXPECT_EQ(out[n], -1.0) << "the caller's next element is untouched";
    EXPECT_EQ(zq5082Number.ListPow[n], 99.0);
    // Reading a list leaves the count at 2, not the number of tokens.
    EXPECT_EQ(zq5082Number.ListSwepPointNum[0], 2) << "a query leaves the count alone";
}

// Blanks and commas both split, and runs of them give no empty tokens: "  4 ,, 5,6  ,7" yields
// four values. Units after a number are passed over, as "-1.5dBm" gives -1.5.
INSTANTIATE_TEST_SUITE_P(
    Replies, ListReply,
    ::testing::Values(ReplyCase{"commas", "1,2,3\n", {1, 2, 3}},
                      ReplyCase{"units", "-1.5dBm,+2.5E+00dBm\n", {-1.5, 2.5}},
                      ReplyCase{"blanks_and_runs", "  4 ,, 5,6  ,7\n", {4, 5, 6, 7}},
                      // A token that does not scan leaves the caller's element, which the list then takes.
                      ReplyCase{"unreadable_token", "1,abc,3\n", {1, -1, 3}},
                      ReplyCase{"empty", "\n", {}}, ReplyCase{"blanks_only", " , ,\n", {}},
                      // A reply ending in CR LF, also after a blank: the CR is no point.
                      ReplyCase{"cr_lf", "1,2,3\r\n", {1, 2, 3}}, ReplyCase{"blank_cr_lf", "1,2 \r\n", {1, 2}},
                      ReplyCase{"cr_lf_only", "\r\n", {}}),
    [](const auto &info) { return std::string(info.param.label); });

// A whole 1601-point list is far longer than ReplyBuf: it is read to its end.
TEST_F(ListSweep, CompleteListReplyReadsBackEveryValueAndLeavesNothingBehind) {
    unsigned long h = openInstrument();
    std::string reply;
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) {
        if (i) reply += ',';
        // Each value like "+1000000.000000E+00" is 19 bytes, 20 with its comma, so the reply runs
        // past 32000 bytes.
        reply += "+" + std::to_string(1000000 + i) + ".000000E+00";
    }
    fake.queueReply(reply + "\n");
    // A second reply waits behind the list. If part of the list were left unread, the next query
    // would read that instead of "7".
    fake.queueReply("7\n");
    std::vector<double> out(ZQ5082_LIST_POINTS, 0.0);
    ASSERT_EQ(ZQ5082_QurSwplListFreq(h, out.data()), 0);
    for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) ASSERT_EQ(out[i], 1000000.0 + i) << "index " << i;
    EXPECT_EQ(zq5082Number.ListFreq[1600], 1001600.0);
    // ReplyBuf keeps only the reply's first 1600 characters.
    EXPECT_EQ(std::string(zq5082Str.ReplyBuf), reply.substr(0, 1600));
    long points = 0;
    ASSERT_EQ(ZQ5082_QurSwplGetFreq(h, &points), 0);
    EXPECT_EQ(points, 7) << "the next query reads its own reply";
}

// More values than a list holds: the first 1601 are taken.
TEST_F(ListSweep, ValuesBeyondTheListAreNotStored) {
    unsigned long h = openInstrument();
    std::string reply;
    // 1606 values separated by blanks, each just its index.
    for (int i = 0; i < ZQ5082_LIST_POINTS + 5; ++i) reply += std::to_string(i) + " ";
    fake.queueReply(reply + "\n");
    std::vector<double> out(ZQ5082_LIST_POINTS + 5, -1.0);
    const double upper = zq5082Number.ListDwellUpper;
    ASSERT_EQ(ZQ5082_QurSwplListDwell(h, out.data()), 0);
    // Index 1600, the last point of a list, is filled, but 1601 is not, though the caller's array
    // has room.
    EXPECT_EQ(out[1600], 1600.0);
    EXPECT_EQ(out[1601], -1.0);
    // An unchanged ListDwellUpper shows that nothing was stored past ListDwell.
    EXPECT_EQ(zq5082Number.ListDwellUpper, upper);
}

TEST_F(ListSweep, FailedReadShowsThePopupAndChangesNothing) {
    unsigned long h = openInstrument();
    zq5082Number.ListFreq[0] = 5;
    std::vector<double> out(ZQ5082_LIST_POINTS, -1.0);
    // A timed-out read returns VI_ERROR_TMO and shows one popup with a fixed title and message.
    fake.queueTimeout();
    EXPECT_EQ(ZQ5082_QurSwplListFreq(h, out.data()), VI_ERROR_TMO);
    ASSERT_EQ(popups.popups().size(), 1u);
    EXPECT_EQ(popups.popups()[0].title, "失败");
    EXPECT_EQ(popups.popups()[0].message, "查询列表扫描频率失败!");
    // Neither the caller's array nor the stored list takes any value.
    EXPECT_EQ(out[0], -1.0);
    EXPECT_EQ(zq5082Number.ListFreq[0], 5.0);
    // A null output array is refused with -10022.
    EXPECT_EQ(ZQ5082_QurSwplListFreq(h, nullptr), -10022);
}

// ---- Status registers ----

TEST_F(DriverTest, StatusSetClampsAsUnsigned32BitAndPresetLeavesTheSlots) {
    unsigned long h = openInstrument();
    // 2147483648 is 2^31. Read as unsigned 32 bits it is above 32767 and clamps down to it, where
    // a signed reading would be negative.
    EXPECT_EQ(ZQ5082_SetStatQuesEnab(h, 2147483648ul), 0);
    EXPECT_EQ(zq5082Number.StatQuesEnab[0], 32767u);
    EXPECT_EQ(ZQ5082_SetStatQuesEnab(h, 32767), 0);
    EXPECT_EQ(zq5082Number.StatQuesEnab[0], 32767u);
    EXPECT_EQ(ZQ5082_SetStatQuesEnab(h, 0), 0);
    EXPECT_EQ(zq5082Number.StatQuesEnab[0], 0u);
    // Each set sends its clamped value, so all three calls write a line.
    EXPECT_EQ(fake.written(),
              ":STATus:QUEStionable:ENABle 32767;\n:STATus:QUEStionable:ENABle 32767;\n"
              ":STATus:QUEStionable:ENABle 0;\n");
    // Set by hand before the preset, which leaves this slot at 12 and StatQuesEnab at 0.
    zq5082Number.StatOperPtr[0] = 12;
    EXPECT_EQ(ZQ5082_SetStatPre(h), 0);
    EXPECT_EQ(zq5082Number.StatOperPtr[0], 12u);
    EXPECT_EQ(zq5082Number.StatQuesEnab[0], 0u);
}

// "%d" lands in the caller's unsigned long through 32 bits, whatever the width of long.
TEST_F(DriverTest, StatusQueryReadsThrough32Bits) {
    unsigned long h = openInstrument();
    struct {
        const char *reply;
        unsigned long value;
    } cases[] = {{"40000\n", 40000}, {"-1\n", 4294967295ul}, {"2147483648\n", 2147483648ul}, {"7abc\n", 7}};
    for (const auto &c : cases) {
        unsigned long out = 0;
        fake.queueReply(c.reply);
        ASSERT_EQ(ZQ5082_QurStatOperCond(h, &out), 0) << c.reply;
        EXPECT_EQ(out, c.value) << c.reply;
        // The slot holds the same value, as a 32-bit unsigned.
        EXPECT_EQ(zq5082Number.StatOperCond[0], static_cast<std::uint32_t>(c.value)) << c.reply;
    }
    // A reply without a number is no answer: caller's value and slot stay.
    unsigned long out = 123;
    zq5082Number.StatOperCond[0] = 456;
    fake.queueReply("none\n");
    // A reply with no leading number gives -10004.
    ASSERT_EQ(ZQ5082_QurStatOperCond(h, &out), -10004);
    EXPECT_EQ(out, 123u);
    EXPECT_EQ(zq5082Number.StatOperCond[0], 456u);
}

}  // namespace
