// Session records: the reader refuses a damaged record at its line, the
// replay answers each recorded message with its recorded reply and stops at
// the first difference, and a recording of the model replays to the same replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/visa/trace_record.h"
#include "sim/instrument.h"
#include "sim/record.h"
#include "sim/replay.h"
#include "sim/session.h"

namespace zqsim {
namespace {

using Clock = InstrumentSession::Clock;
const std::string kHeader = "zq5082-record 1\n";

TEST(SessionRecord, DamagedRecordsAreRefusedAtTheirLine)
{
    struct Case {
        std::string text;
        size_t line;
        const char* why;
    } cases[] = {
        {"", 1, "empty file"},
        {"hello\n", 1, "not a session record"},
        {"zq5082-record 2\n+0 1 write \"A\"\n", 1, "unknown version '2'"},
        {kHeader + "+0 1 write \"A\\q\"\n", 2, "bad escape \\q"},
        {kHeader + "+0 1 write \"A\\x4\"\n", 2, "bad escape \\x"},
        {kHeader + "# a comment\n\n+0 1 frob \"A\"\n", 4, "unknown line kind 'frob'"},
        {kHeader + "+x 1 write \"A\"\n", 2, "bad time"},
        {kHeader + "0 1 write \"A\"\n", 2, "+MS"},
        {kHeader + "+0 1 write \"abc\n", 2, "not closed"},
        {kHeader + "+0 1 write \"a\tb\"\n", 2, "unescaped byte 0x09"},
        {kHeader + "+0 1 write\n", 2, "quoted field"},
        {kHeader + "+0 1 read \"A\"\n", 2, "'-> STATUS'"},
        {kHeader + "+0 1 read \"A\" -> zz\n", 2, "bad status 'zz'"},
        {kHeader + "+0 1 read \"A\" ->\n", 2, "a status follows"},
        {kHeader + "+0 a/b write \"A\"\n", 2, "bad session"},
        {kHeader + "+0 1 write \"A\"\nzq5082-record 9\n", 3, "unknown version '9'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Replay replay;
        std::string error;
        EXPECT_FALSE(replay.loadText(c.text, "r.rec", error));
        EXPECT_NE(error.find("r.rec line " + std::to_string(c.line) + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
}

TEST(SessionRecord, EscapesRoundTrip)
{
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // Writes a line with elapsed time 5, session "7" and every byte value 0..255 quoted, so the
    // reader must undo each escape that quote produced.
    std::string text = kHeader + zq::record::formatLine(5, "7", zq::record::Kind::Write, zq::record::quote(all));
    std::vector<zq::record::Line> lines;
    size_t bad = 0;
    std::string why;
    ASSERT_TRUE(zq::record::parseRecord(text, lines, &bad, &why)) << why;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].bytes, all);
    EXPECT_EQ(lines[0].elapsedMs, 5);
    EXPECT_EQ(lines[0].session, "7");
    EXPECT_EQ(lines[0].number, 2u);
}

TEST(ReplayMatch, ByteForByteOrWithinATolerance)
{
    struct Case {
        const char* expected;
        const char* received;
        double tolerance;
        bool same;
    } cases[] = {
        {":FREQ:CW 2500000000.000HZ;", ":FREQ:CW 2500000000.000HZ;", -1, true},
        {":FREQ:CW 2500000000.000HZ;", ":freq:cw 2500000000.000HZ;", -1, false},
        {":FREQ:CW 2500000000.000HZ;", ":freq:cw 2500000000.000hz;", 0, true},
        {":FREQ:CW 2500000000.000HZ;", ":FREQ:CW 2.5E+09HZ;", 0, true},
        {":FREQ:CW 2500000000.000HZ;", ":FREQ:CW 2500000001.000HZ;", 1e-12, false},
        {":FREQ:CW 2500000000.000HZ;", ":FREQ:CW 2500000001.000HZ;", 1e-9, true},
        {":POW -10.00DBM;", ":POW 10.00DBM;", 0.5, false},
        {":POW 0;", ":POW 0.0;", 0, true},
        {":OUTP1 ON;", ":OUTP2 ON;", 0.9, false},  // a digit in a keyword is not a number
        {"*ESE 1", "*ESE 1,2", 0, false},
        {"A 1", "A", 0, false},
        {"A", "A 1", 0, false},
        {"LIST 1.5E3,2", "list 1500,2", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameMessage(c.expected, c.received, c.tolerance), c.same)
            << c.expected << " / " << c.received << " / " << c.tolerance;
}

// Two sessions as the driver's trace writes them: session 0x10 timed out once and read a reply in two pieces.
const std::string kTwoSessions = kHeader +
                                 "+0 - note \"VISA provider: builtin\"\n"
                                 "+0 0x10 open \"TCPIP0::h::5025::SOCKET\" -> 0x00000000 VI_SUCCESS\n"
                                 "+1 0x10 call viSetAttribute VI_ATTR_TMO_VALUE=200 -> 0x00000000 VI_SUCCESS\n"
                                 "+0 0x10 write \"*IDN?;\\n\" count=7 -> 0x00000000 VI_SUCCESS\n"
                                 "+30 0x10 read \"ZQ,50\" count=5 -> 0x3FFF0006 VI_SUCCESS_MAX_CNT ret=5\n"
                                 "+2 0x10 read \"82\\n\" count=5 -> 0x3FFF0005 VI_SUCCESS_TERM_CHAR ret=3\n"
                                 "+0 0x10 write \":FREQ 1E9;:FREQ?;\\n\" -> 0x00000000 VI_SUCCESS\n"
                                 "+200 0x10 read \"\" -> 0xBFFF0015 VI_ERROR_TMO\n"
                                 "+0 0x10 write \":POW?;\\n:OUTP?;\\n\" -> 0x00000000 VI_SUCCESS\n"
                                 "+5 0x10 read \"-1\" -> 0xBFFF0015 VI_ERROR_TMO\n"
                                 "+0 0x10 close -> 0x00000000 VI_SUCCESS\n"
                                 "+0 0x20 open \"TCPIP0::h::inst0::INSTR\" -> 0x00000000 VI_SUCCESS\n"
                                 "+0 0x20 write \"*RST;\\n\" -> 0x00000000 VI_SUCCESS\n"
                                 "+0 0x20 write \"*OPC?;\\n\" -> 0x00000000 VI_SUCCESS\n"
                                 "+1 0x20 read \"1\\n\" -> 0x00000000 VI_SUCCESS\n"
                                 "+0 0x20 read \"\" -> 0xBFFF00A6 VI_ERROR_CONN_LOST\n";

// Joins every piece of an answer, dropping delays and END flags, so a test can compare the whole
// reply.
std::string joined(const SessionObserver::Answer& a)
{
    std::string out;
    for (const auto& p : a.pieces) out += p.bytes;
    return out;
}

// Runs once without recorded timing and once with it. Only the piece delays may differ between the
// two runs.
TEST(Replay, AnswersEachRecordedMessageWithItsRecordedReply)
{
    for (bool timing : {false, true}) {
        SCOPED_TRACE(timing);
        ReplayOptions options;
        options.timing = timing;
        Replay replay(options);
        std::string error;
        ASSERT_TRUE(replay.loadText(kTwoSessions, "two.rec", error)) << error;
        // The six exchanges are *IDN?;, :FREQ 1E9;:FREQ?;, :POW?;, :OUTP?; and *RST; and *OPC?;.
        // One write that holds two line-feed-ended messages counts twice, while the open, call and
        // note lines count for nothing.
        EXPECT_EQ(replay.exchanges(), 6u);

        // Client 7 is bound to recorded session 0x10 on its first message, whatever its own
        // number.
        SessionObserver::Answer a = replay.message(7, "*IDN?;");
        ASSERT_TRUE(a.handled);
        ASSERT_EQ(a.pieces.size(), 2u);
        EXPECT_EQ(joined(a), "ZQ,5082\n");
        // The first read stopped at its count (VI_SUCCESS_MAX_CNT), so its piece carries no END.
        // The second ended on the terminating character and does.
        EXPECT_FALSE(a.pieces[0].endsReply);
        EXPECT_TRUE(a.pieces[1].endsReply);
        EXPECT_EQ(a.pieces[0].delayMs, timing ? 30 : 0);
        // With timing, each delay is counted from the message: the first piece at +30 ms, the
        // second at 30+2 = 32 ms.
        EXPECT_EQ(a.pieces[1].delayMs, timing ? 32 : 0);

        a = replay.message(7, ":FREQ 1E9;:FREQ?;");  // recorded as a time-out: silence
        EXPECT_TRUE(a.handled);
        EXPECT_TRUE(a.pieces.empty());
        a = replay.message(7, ":POW?;");  // one write, two messages
        EXPECT_TRUE(a.pieces.empty());
        a = replay.message(7, ":OUTP?;");  // part of a reply, then the time-out: no END
        ASSERT_EQ(a.pieces.size(), 1u);
        EXPECT_EQ(a.pieces[0].bytes, "-1");
        EXPECT_FALSE(a.pieces[0].endsReply);

        a = replay.message(9, "*RST;");  // the next client takes the next recorded session
        EXPECT_TRUE(a.pieces.empty());
        a = replay.message(9, "*OPC?;");
        EXPECT_EQ(joined(a), "1\n");
        // The session's last recorded line is a read that lost the connection, and the answer asks
        // for the connection to be closed after this reply.
        EXPECT_TRUE(a.closeAfter);
        EXPECT_FALSE(replay.differed());
        EXPECT_EQ(replay.unused(), 0u);
        EXPECT_EQ(replay.endReport(), "every recorded exchange was used (6 of 6)");
    }
}

TEST(Replay, StopsAtTheFirstDifferenceWithTheLineAndBothMessages)
{
    struct Case {
        std::vector<std::pair<int, std::string>> sent;
        const char* report;
    } cases[] = {
        {{{1, "*IDN?;"}, {1, ":FREQ 2E9;:FREQ?;"}},
         "difference at line 8 of two.rec (recorded session 0x10)\n"
         "  expected: \":FREQ 1E9;:FREQ?;\"\n  received: \":FREQ 2E9;:FREQ?;\""},
        {{{1, "*idn?;"}}, "difference at line 5 of two.rec (recorded session 0x10)\n"
                          "  expected: \"*IDN?;\"\n  received: \"*idn?;\""},
        {{{1, "*IDN?;"}, {1, ":FREQ 1E9;:FREQ?;"}, {1, ":POW?;"}, {1, ":OUTP?;"}, {1, "*CLS;"}},
         "difference after line 10 of two.rec (recorded session 0x10): the recorded session sent nothing more\n"
         "  expected: nothing more\n  received: \"*CLS;\""},
        {{{1, "*IDN?;"}, {2, "*RST;"}, {3, "*RST;"}},
         "difference after line 17 of two.rec: a client session sent a message, but each of the record's 2 "
         "session(s) is taken\n  expected: no further session\n  received: \"*RST;\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        Replay replay;
        std::string error;
        ASSERT_TRUE(replay.loadText(kTwoSessions, "two.rec", error)) << error;
        int stops = 0;
        // The callback must fire exactly once, at the first difference.
        replay.onDifference([&] { ++stops; });
        for (const auto& [session, message] : c.sent) replay.message(session, message);
        EXPECT_TRUE(replay.differed());
        EXPECT_EQ(replay.differenceReport(), c.report);
        EXPECT_EQ(stops, 1);
        // Stopped: whatever comes next gets silence, and the report stays the first difference's.
        SessionObserver::Answer a = replay.message(1, "*IDN?;");
        EXPECT_TRUE(a.handled);
        EXPECT_TRUE(a.pieces.empty());
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(replay.differenceReport(), c.report);
    }
}

// A list of 1601 points differing in one value: the report shows where, not the whole list.
TEST(Replay, ALongMessageIsShownAroundItsDifference)
{
    // Builds 1601 comma-separated values from 1000000 to 1001600 ending in ';', then changes the 7
    // digits of 1000800 to 1000899 in a copy.
    std::string list = ":LIST:FREQ ";
    for (int i = 0; i < 1601; ++i) list += std::to_string(1000000 + i) + (i < 1600 ? "," : ";");
    std::string changed = list;
    const size_t at = list.find("1000800");
    changed.replace(at, 7, "1000899");
    Replay replay;
    std::string error;
    // The recorded write ends in a line feed that the client's message does not carry, as in the
    // other tests.
    ASSERT_TRUE(replay.loadText(kHeader + "+0 1 write " + zq::record::quote(list + "\n") + "\n", "list.rec", error))
        << error;
    replay.message(1, changed);
    const std::string& report = replay.differenceReport();
    EXPECT_NE(report.find("difference at line 2 of list.rec"), std::string::npos) << report;
    EXPECT_NE(report.find("1000800,"), std::string::npos) << report;
    EXPECT_NE(report.find("1000899,"), std::string::npos) << report;
    EXPECT_NE(report.find(" bytes, shown from byte "), std::string::npos) << report;
    // The report must show both values near the changed position and stay under 1000 bytes instead
    // of holding both lists of over 12000 bytes.
    EXPECT_LT(report.size(), 1000u);
}

// Records a hand or a crash may leave: reads nobody asked for, a close without an open, a failed
// open, bytes after the last line feed. Each loads, and only messages count as exchanges.
TEST(Replay, OddButValidRecordsLoad)
{
    // Each case gives the record body, the exchanges expected, and optionally a first message with
    // the reply it must get. A read before any write answers nothing, and a failed open does not
    // keep the following write from counting. Session "-" is a session like any other. "C\nD"
    // counts as two messages, and the read after it belongs to "D", so "C" gets an empty reply.
    struct Case {
        std::string body;
        size_t exchanges;
        const char* first;  // the first message, answered with `reply`
        const char* reply;
    } cases[] = {
        {"+0 1 read \"stray\\n\" -> 0x00000000\n+0 1 write \"A?\\n\"\n+0 1 read \"1\\n\" -> 0x00000000\n", 1, "A?",
         "1\n"},
        {"+0 1 close -> 0x00000000\n+0 1 read \"x\" -> 0x00000000\n", 0, nullptr, nullptr},
        {"+0 2 open \"GPIB0::1::INSTR\" -> 0xBFFF0011 VI_ERROR_RSRC_NFOUND\n+0 2 write \"B\"\n", 1, "B", ""},
        {"+0 - write \"C\\nD\"\n+9 - read \"2\" -> 0xBFFF00A6\n", 2, "C", ""},
        {"", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Replay replay;
        std::string error;
        ASSERT_TRUE(replay.loadText(kHeader + c.body, "odd.rec", error)) << error;
        EXPECT_EQ(replay.exchanges(), c.exchanges);
        if (c.first) {
            EXPECT_EQ(joined(replay.message(1, c.first)), c.reply);
        }
        EXPECT_FALSE(replay.differed());
    }
}

TEST(Replay, ARecordBeyondTheLimitIsRefusedAtItsLine)
{
    // Each exchange is two lines; the limit falls inside line 6 (or inside a long line 2).
    const std::string exchange = "+0 1 write \"*OPC?\\n\"\n+0 1 read \"1\\n\" -> 0x00000000 VI_SUCCESS\n";
    const std::string three = kHeader + exchange + exchange + exchange;
    const size_t upToLine5 = kHeader.size() + 2 * exchange.size();
    struct Case {
        std::string text;
        size_t limit;
        bool loads;
        size_t line;
        const char* why;
    } cases[] = {
        {three, three.size(), true, 0, ""},
        {three, three.size() - 1, false, 7, "goes on past the"},
        {three, upToLine5 + 3, false, 6, "goes on past the"},
        {kHeader + "+0 1 write \"" + std::string(200, 'A') + "\"\n", 100, false, 2, "past the 100 bytes"},
        // A damaged line before the limit is named first.
        {kHeader + "+0 1 frob \"A\"\n" + exchange + exchange + exchange, upToLine5, false, 2, "unknown line kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        ReplayOptions options;
        options.maxRecord = c.limit;
        Replay replay(options);
        std::string error;
        EXPECT_EQ(replay.loadText(c.text, "r.rec", error), c.loads) << error;
        if (c.loads) {
            EXPECT_EQ(replay.exchanges(), 3u);
            continue;
        }
        EXPECT_EQ(error.rfind("r.rec line " + std::to_string(c.line) + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        // A refused load keeps none of the exchanges read before the failure.
        EXPECT_EQ(replay.exchanges(), 0u);
    }
    // The documented limit itself.
    EXPECT_EQ(kMaxReplayRecord, size_t{1} << 30);
}

TEST(Replay, ALargeRecordFileIsReadInPiecesWithTheFileLineNumbers)
{
    // Over 4 MiB, so the file is read in several pieces: every exchange is kept in its
    // session's order across the pieces, and a damaged line far in is named by the file's line.
    char path[] = "/tmp/zq5082-replay-large-XXXXXX";
    // mkstemp creates a file with a unique name. The descriptor is closed because the file is
    // written through ofstream by its path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const size_t kExchanges = 120000;
    std::string text = kHeader;
    for (size_t i = 0; i < kExchanges; ++i) {
        // Exchanges alternate between session "b" (even i) and "a" (odd i), so each session's
        // messages are spread across every piece of the file.
        const std::string token = i % 2 ? "a" : "b";
        text += "+0 " + token + " write \":FREQ " + std::to_string(i) + "\\n\"\n+1 " + token + " read \"" +
                std::to_string(i) + "\\n\" -> 0x00000000 VI_SUCCESS\n";
    }
    // 8u << 20 is 8 MiB, so the file is well past the 4 MiB the comment names.
    ASSERT_GT(text.size(), 8u << 20);
    {
        std::ofstream(path, std::ios::binary) << text;
        Replay replay;
        std::string error;
        ASSERT_TRUE(replay.load(path, error)) << error;
        EXPECT_EQ(replay.exchanges(), kExchanges);
        for (size_t i = 0; i < kExchanges; ++i) {
            // Client 1 takes session "b" (it comes first), client 2 session "a".
            SessionObserver::Answer a = replay.message(i % 2 ? 2 : 1, ":FREQ " + std::to_string(i));
            ASSERT_FALSE(replay.differed()) << i << ": " << replay.differenceReport();
            ASSERT_EQ(joined(a), std::to_string(i) + "\n") << i;
        }
        EXPECT_EQ(replay.unused(), 0u);
    }
    const size_t badLine = 2 * kExchanges;  // the read of the last-but-one exchange
    size_t at = 0;
    for (size_t line = 1; line < badLine; ++line) at = text.find('\n', at) + 1;
    text.replace(at, text.find('\n', at) - at, "+0 a read \"\\q\" -> 0x00000000 VI_SUCCESS");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    Replay replay;
    std::string error;
    EXPECT_FALSE(replay.load(path, error));
    EXPECT_EQ(error, std::string(path) + " line " + std::to_string(badLine) + ": bad escape \\q");
    unlink(path);
}

TEST(Replay, AProgramThatStopsEarlyLeavesUnusedExchanges)
{
    Replay replay;
    std::string error;
    ASSERT_TRUE(replay.loadText(kTwoSessions, "two.rec", error)) << error;
    replay.message(1, "*IDN?;");
    replay.message(1, ":FREQ 1E9;:FREQ?;");
    EXPECT_FALSE(replay.differed());
    EXPECT_EQ(replay.unused(), 4u);
    EXPECT_EQ(replay.endReport(),
              "4 of 6 recorded exchanges were not used; the first at line 10 of two.rec: \":POW?;\"");
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A conversation with the model, recorded, then replayed through the same
// session code: the replies are the model's, byte for byte.
TEST(Replay, ARecordingOfTheModelReplaysToTheSameReplies)
{
    // The process id in the name keeps concurrent test runs from sharing a file.
    const std::string path = ::testing::TempDir() + "sim_record_" + std::to_string(::getpid()) + ".rec";
    const std::vector<std::string> messages = {"*IDN?", ":FREQ 2GHZ;:FREQ?", ":POW -5", ":POW?;:OUTP?", "*CLS"};
    std::vector<std::string> modelReplies;
    {
        Recorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.open(path, error)) << error;
        // The listener's resource string is written into the session's open line, as the checks
        // below expect.
        recorder.setListener("TCPIP0::127.0.0.1::5025::SOCKET");
        // setObserver is called on the class, not on a session, so the observer applies to every
        // session made afterwards. Each use is undone with nullptr.
        InstrumentSession::setObserver(&recorder);
        Instrument instrument;
        {
            // The last argument, 4, is the session number the record writes on each of this
            // session's lines.
            InstrumentSession session(instrument, false, 4);
            for (const std::string& m : messages) {
                Clock::time_point now = Clock::now();
                session.handleMessage(m, now);
                std::string reply;
                while (session.hasDue(now)) reply += session.takeDue().bytes;
                modelReplies.push_back(reply);
            }
        }
        InstrumentSession::setObserver(nullptr);
    }
    const std::string text = readAll(path);
    std::remove(path.c_str());
    EXPECT_EQ(text.compare(0, kHeader.size(), kHeader), 0) << text;
    EXPECT_NE(text.find(" 4 open \"TCPIP0::127.0.0.1::5025::SOCKET\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 4 write \":FREQ 2GHZ;:FREQ?\\n\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 4 close\n"), std::string::npos) << text;

    Replay replay;
    std::string error;
    ASSERT_TRUE(replay.loadText(text, "model.rec", error)) << error;
    // With the replay as observer, the replies come from the record. The new Instrument is never
    // set up, and session number 1 differs from the recorded 4, since sessions are bound by order.
    InstrumentSession::setObserver(&replay);
    Instrument untouched;
    {
        InstrumentSession session(untouched, false, 1);
        for (size_t i = 0; i < messages.size(); ++i) {
            Clock::time_point now = Clock::now();
            session.handleMessage(messages[i], now);
            std::string reply;
            while (session.hasDue(now)) reply += session.takeDue().bytes;
            EXPECT_EQ(reply, modelReplies[i]) << messages[i];
        }
    }
    InstrumentSession::setObserver(nullptr);
    EXPECT_FALSE(replay.differed());
    EXPECT_EQ(replay.unused(), 0u);
}

}  // namespace
}  // namespace zqsim
