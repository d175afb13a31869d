// ZQ5082_TIMEOUT, read once per process: a value that reads becomes every
// session's time-out; one that does not leaves the driver's 30000 ms and says
// so on standard error and in the failure cause. Each case runs in a child
// process of its own (a re-run of this program), where the value is read
// afresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "driver_fixture.h"
#include "scpi/transmit.h"

namespace {

struct TimeoutCase {
    const char *name;
    const char *value;      // nullptr: unset
    unsigned long wantMs;   // the session's time-out
    bool refused;           // said on stderr and in the cause
};

void PrintTo(const TimeoutCase &c, std::ostream *out) { *out << c.name; }

class SessionTimeoutEnv : public DriverTest, public ::testing::WithParamInterface<TimeoutCase> {};

// The session's time-out as ZQ5082_init set it, the cause of the session and
// of the last open, checked in the child; its exit status says which failed.
int openAndCheck(zq::visa::FakeProvider &fake, const TimeoutCase &c) {
    unsigned long h = 0;
    char resource[] = "TCPIP0::10.0.0.5::5025::SOCKET";
    if (ZQ5082_init(resource, 0, 0, &h) != 0) return 2;
    unsigned long set = 0;
    for (const auto &call : fake.calls(zq::visa::Op::SetAttribute)) {
        if (call.attr == VI_ATTR_TMO_VALUE) set = static_cast<unsigned long>(call.value);
    }
    if (set != c.wantMs) return 3;
    const std::string named = std::string("ZQ5082_TIMEOUT='") + (c.value ? c.value : "") + "'";
    for (unsigned long handle : {h, 0ul}) {
        char cause[512] = "";
        if (ZQ5082_GetFailureCause(handle, cause, sizeof cause) != 0) return 4;
        const bool says = std::strstr(cause, named.c_str()) && std::strstr(cause, "30000 ms");
        if (says != c.refused) return 5;
    }
    ZQ5082_close(h);
    return 0;
}

TEST_P(SessionTimeoutEnv, TheSessionKeepsWhatReadsAndTheUserIsToldOfWhatDoesNot) {
    const TimeoutCase &c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (c.value) {
        setenv("ZQ5082_TIMEOUT", c.value, 1);
    } else {
        unsetenv("ZQ5082_TIMEOUT");
    }
    const std::string said = c.refused ? std::string("ZQ5082_TIMEOUT='") + c.value +
                                             "' is no time-out in ms from 1 to 3600000; sessions keep 30000 ms"
                                       : std::string("^$");
    EXPECT_EXIT(std::exit(openAndCheck(fake, c)), ::testing::ExitedWithCode(0), said);
    unsetenv("ZQ5082_TIMEOUT");
}

INSTANTIATE_TEST_SUITE_P(Values, SessionTimeoutEnv,
                         ::testing::Values(TimeoutCase{"Unset", nullptr, 30000, false},
                                           TimeoutCase{"Reads", "500", 500, false},
                                           TimeoutCase{"Largest", "3600000", 3600000, false},
                                           TimeoutCase{"WithAUnit", "500ms", 30000, true},
                                           TimeoutCase{"Words", "soon", 30000, true},
                                           TimeoutCase{"Zero", "0", 30000, true},
                                           TimeoutCase{"Negative", "-5", 30000, true},
                                           TimeoutCase{"TooLong", "3600001", 30000, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
