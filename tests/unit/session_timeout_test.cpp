// A session's own reply time-out (ZQ5082_SetSessionTimeout): set in VISA at
// once, given back after a long command in place of the one every session
// opens with, kept over a reset, one per session, forgotten at the close, and
// refused for values and handles it cannot take with nothing sent to VISA.
#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver_fixture.h"
#include "error/codes.h"
#include "platform/visa/visa.h"
#include "scpi/session_timeout.h"
#include "scpi/transmit.h"

namespace {

using zq::visa::Op;

constexpr const char *kSecond = "TCPIP0::10.0.0.6::5025::SOCKET";
constexpr const char *kThird = "TCPIP0::10.0.0.7::5025::SOCKET";
constexpr int kLineSet = 1505;
constexpr int kLineQur = 1506;

class SessionTimeout : public DriverTest {
protected:
    // The time-outs VISA was given for the session since the calls were cleared, in order.
    std::vector<ViAttrState> timeoutsSet(unsigned long h) {
        std::vector<ViAttrState> set;
        for (const auto &call : attributeCalls()) {
            if (call.attr == VI_ATTR_TMO_VALUE && call.session == static_cast<ViSession>(h)) set.push_back(call.value);
        }
        return set;
    }

    long readBack(unsigned long h) {
        long ms = -1;
        EXPECT_EQ(ZQ5082_QurSessionTimeout(h, &ms), 0);
        return ms;
    }

    // A raw command of 3000 characters: written with a time-out of 1500 ms.
    long sendLong(unsigned long h) {
        const std::string text(3000, 'x');
        return ZQ5082_SendScpi(h, text.c_str(), nullptr, 0);
    }
};

TEST_F(SessionTimeout, IsSetInVisaAtOnceAndReadBack) {
    const unsigned long h = openInstrument();
    EXPECT_EQ(readBack(h), 30000);
    for (long ms : {750L, 1L, 3600000L}) {
        SCOPED_TRACE(ms);
        fake.clearCalls();
        EXPECT_EQ(ZQ5082_SetSessionTimeout(h, ms), 0);
        EXPECT_EQ(timeoutsSet(h), std::vector<ViAttrState>{static_cast<ViAttrState>(ms)});
        EXPECT_EQ(fake.attribute(h, VI_ATTR_TMO_VALUE), static_cast<ViAttrState>(ms));
        EXPECT_EQ(readBack(h), ms);
    }
    EXPECT_EQ(fake.writes(), std::vector<std::string>{});
}

// Before, the long command's time-out was put back to the process-wide 30000 ms.
TEST_F(SessionTimeout, ALongCommandGivesTheSessionBackItsOwn) {
    const unsigned long h = openInstrument();
    ASSERT_EQ(ZQ5082_SetSessionTimeout(h, 750), 0);
    fake.clearCalls();
    EXPECT_EQ(sendLong(h), 0);
    EXPECT_EQ(timeoutsSet(h), (std::vector<ViAttrState>{1500, 750}));
    EXPECT_EQ(readBack(h), 750);
    // Also when the write fails.
    fake.clearCalls();
    fake.failNext(Op::Write, VI_ERROR_TMO);
    const std::string text(4001, 'y');
    EXPECT_EQ(zq::scpi::SendScpiCmd(h, text.c_str(), text.size()), VI_ERROR_TMO);
    EXPECT_EQ(timeoutsSet(h), (std::vector<ViAttrState>{2000, 750}));
    EXPECT_EQ(readBack(h), 750);
}

TEST_F(SessionTimeout, AResetAndItsWaitLeaveIt) {
    const unsigned long h = openInstrument();
    ASSERT_EQ(ZQ5082_SetSessionTimeout(h, 420), 0);
    fake.clearCalls();
    EXPECT_EQ(ZQ5082_reset(h), 0);
    EXPECT_EQ(fake.writes(), std::vector<std::string>{"*RST;\n"});
    EXPECT_EQ(delays.delays(), std::vector<double>{7.0});
    EXPECT_EQ(timeoutsSet(h), std::vector<ViAttrState>{});
    EXPECT_EQ(readBack(h), 420);
    // And what the reset put back to its defaults does not include it.
    fake.clearCalls();
    EXPECT_EQ(sendLong(h), 0);
    EXPECT_EQ(timeoutsSet(h), (std::vector<ViAttrState>{1500, 420}));
}

TEST_F(SessionTimeout, EachSessionKeepsItsOwn) {
    const unsigned long a = openInstrument();
    const unsigned long b = openInstrument(kSecond);
    const unsigned long c = openInstrument(kThird);  // given none: keeps the one it opened with
    ASSERT_EQ(ZQ5082_SetSessionTimeout(a, 400), 0);
    ASSERT_EQ(ZQ5082_SetSessionTimeout(b, 9000), 0);
    fake.clearCalls();
    for (unsigned long h : {a, b, c}) EXPECT_EQ(sendLong(h), 0);
    EXPECT_EQ(timeoutsSet(a), (std::vector<ViAttrState>{1500, 400}));
    EXPECT_EQ(timeoutsSet(b), (std::vector<ViAttrState>{1500, 9000}));
    EXPECT_EQ(timeoutsSet(c), (std::vector<ViAttrState>{1500, 30000}));
    EXPECT_EQ(readBack(a), 400);
    EXPECT_EQ(readBack(b), 9000);
    EXPECT_EQ(readBack(c), 30000);
}

TEST_F(SessionTimeout, GoesWithTheSessionAtItsClose) {
    const unsigned long a = openInstrument();
    const unsigned long b = openInstrument(kSecond);
    ASSERT_EQ(ZQ5082_SetSessionTimeout(a, 400), 0);
    ASSERT_EQ(ZQ5082_SetSessionTimeout(b, 500), 0);
    ASSERT_EQ(ZQ5082_close(a), 0);
    // A session number VISA hands out again starts afresh.
    EXPECT_EQ(zq::scpi::sessionOwnTimeoutMs(static_cast<std::uint32_t>(a)), 30000u);
    EXPECT_EQ(zq::scpi::sessionOwnTimeoutMs(static_cast<std::uint32_t>(b)), 500u);
    InitialOtherVar(1);  // forgets every session
    EXPECT_EQ(zq::scpi::sessionOwnTimeoutMs(static_cast<std::uint32_t>(b)), 30000u);
}

// Long commands on two sessions while one's time-out changes under them: each
// session is only ever given back a value it was given, and keeps the last.
TEST_F(SessionTimeout, ChangesWhileLongCommandsRunOnTwoSessions) {
    const unsigned long a = openInstrument();
    const unsigned long b = openInstrument(kSecond);
    ASSERT_EQ(ZQ5082_SetSessionTimeout(b, 9000), 0);
    constexpr int kRounds = 200;
    std::vector<std::thread> threads;
    for (unsigned long h : {a, b}) {
        threads.emplace_back([this, h] {
            for (int i = 0; i < kRounds; ++i) EXPECT_EQ(sendLong(h), 0);
        });
    }
    threads.emplace_back([a] {
        for (int i = 1; i <= kRounds; ++i) EXPECT_EQ(ZQ5082_SetSessionTimeout(a, 1000 + i), 0);
    });
    for (std::thread &t : threads) t.join();
    std::set<ViAttrState> givenA;
    for (ViAttrState ms : timeoutsSet(a)) givenA.insert(ms);
    givenA.erase(1500);   // the long command's own
    givenA.erase(30000);  // the one it opened with, before the first set
    for (ViAttrState ms : givenA) {
        EXPECT_GT(ms, 1000u);  // one it was given, never another session's
        EXPECT_LE(ms, 1000u + kRounds);
    }
    std::set<ViAttrState> givenB;
    for (ViAttrState ms : timeoutsSet(b)) givenB.insert(ms);
    EXPECT_EQ(givenB, (std::set<ViAttrState>{1500, 9000}));
    EXPECT_EQ(readBack(a), 1000 + kRounds);
    EXPECT_EQ(readBack(b), 9000);
}

struct RefusedValue {
    const char *name;
    long ms;
};

void PrintTo(const RefusedValue &c, std::ostream *os) { *os << c.name; }

class RefusedTimeout : public SessionTimeout, public ::testing::WithParamInterface<RefusedValue> {};

TEST_P(RefusedTimeout, IsSaidAndChangesNothing) {
    const unsigned long h = openInstrument();
    ASSERT_EQ(ZQ5082_SetSessionTimeout(h, 750), 0);
    fake.clearCalls();
    EXPECT_EQ(ZQ5082_SetSessionTimeout(h, GetParam().ms), zq::kErrBadChoice);
    EXPECT_TRUE(fake.calls().empty());
    const StackEntry top = newestEntry();
    EXPECT_EQ(top.code, zq::kErrBadChoice);
    EXPECT_EQ(top.module, "ZQ5082drv");
    EXPECT_EQ(top.line, kLineSet);
    char cause[512] = "";
    ASSERT_EQ(ZQ5082_GetFailureCause(h, cause, sizeof cause), 0);
    const std::string said = "time-out " + std::to_string(GetParam().ms) + " ms refused";
    EXPECT_NE(std::strstr(cause, said.c_str()), nullptr) << cause;
    EXPECT_NE(std::strstr(cause, "1 to 3600000 ms; it keeps 750 ms"), nullptr) << cause;
    EXPECT_EQ(readBack(h), 750);
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedTimeout,
                         ::testing::Values(RefusedValue{"Zero", 0}, RefusedValue{"Negative", -1},
                                           RefusedValue{"JustTooLong", 3600001},
                                           RefusedValue{"Smallest", LONG_MIN}, RefusedValue{"Largest", LONG_MAX}),
                         [](const auto &info) { return std::string(info.param.name); });

struct BadHandle {
    const char *name;
    bool openOne;  // an instrument is open beside it
    unsigned long (*handle)(unsigned long open, unsigned long closed);
};

void PrintTo(const BadHandle &c, std::ostream *os) { *os << c.name; }

class NoOpenSession : public SessionTimeout, public ::testing::WithParamInterface<BadHandle> {};

TEST_P(NoOpenSession, IsRefusedWithoutVisa) {
    unsigned long open = 0;
    unsigned long closed = 0;
    if (GetParam().openOne) {
        open = openInstrument();
        closed = openInstrument(kSecond);
        ASSERT_EQ(ZQ5082_close(closed), 0);
    }
    const unsigned long h = GetParam().handle(open, closed);
    fake.clearCalls();
    long ms = -1;
    EXPECT_EQ(ZQ5082_SetSessionTimeout(h, 500), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(newestEntry().line, kLineSet);
    InitialErrorStack(&ErrorStatck, 1);  // a code equal to the newest is not pushed again
    EXPECT_EQ(ZQ5082_QurSessionTimeout(h, &ms), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(newestEntry().line, kLineQur);
    EXPECT_EQ(ms, -1);
    EXPECT_TRUE(fake.calls().empty());
    if (open != 0) {
        EXPECT_EQ(readBack(open), 30000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Handles, NoOpenSession,
    ::testing::Values(BadHandle{"ZeroWithNoneOpen", false, [](unsigned long, unsigned long) { return 0ul; }},
                      BadHandle{"ZeroBesideAnOpenOne", true, [](unsigned long, unsigned long) { return 0ul; }},
                      BadHandle{"Closed", true, [](unsigned long, unsigned long closed) { return closed; }},
                      BadHandle{"NeverOpened", true, [](unsigned long, unsigned long) { return 12345ul; }},
                      BadHandle{"WiderThanASession", true,
                                [](unsigned long open, unsigned long) {
                                    // Where a handle has 32 bits only (Windows), every bit set.
                                    return sizeof(unsigned long) > 4 ? static_cast<unsigned long>((1ull << 32) | open)
                                                                     : ~0ul;
                                }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SessionTimeout, ANullPointerIsRefused) {
    const unsigned long h = openInstrument();
    EXPECT_EQ(ZQ5082_QurSessionTimeout(h, nullptr), zq::kErrNullPointer);
    EXPECT_EQ(newestEntry().line, kLineQur);
}

TEST_F(SessionTimeout, OneVisaRefusesIsReturnedAndTheOldOneKept) {
    const unsigned long h = openInstrument();
    ASSERT_EQ(ZQ5082_SetSessionTimeout(h, 750), 0);
    fake.failNext(Op::SetAttribute, VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(ZQ5082_SetSessionTimeout(h, 900), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(newestEntry().line, kLineSet);
    EXPECT_EQ(readBack(h), 750);
    fake.clearCalls();
    EXPECT_EQ(sendLong(h), 0);
    EXPECT_EQ(timeoutsSet(h), (std::vector<ViAttrState>{1500, 750}));
}

}  // namespace
