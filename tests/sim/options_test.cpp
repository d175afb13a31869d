/*
 * Tests parseOptions, which fills an Options from an argument list or returns false with a
 * non-empty error. The cases cover "--name value" and "--name=value" spellings, repeated options
 * kept in order, defaults for absent options, range and format checks, record and replay options
 * that are refused unless given together correctly, and --run taking the rest of the list.
 */
#include <gtest/gtest.h>

#include "sim/options.h"

namespace zqsim {
namespace {

TEST(SimOptions, ReadsEveryOption)
{
    Options o;
    std::string error;
    ASSERT_TRUE(parseOptions({"--port", "0", "--host=127.0.0.2", "-v", "--fault", "delay=5", "--fault=drop=2",
                              "--serial", "A123", "--firmware=2.1"},
                             o, error))
        << error;
    // Port 0 is accepted as given.
    EXPECT_EQ(o.port, 0);
    EXPECT_EQ(o.host, "127.0.0.2");
    EXPECT_TRUE(o.verbose);
    // --fault can repeat in either spelling, and its specs are kept in the order given.
    EXPECT_EQ(o.faultSpecs, (std::vector<std::string>{"delay=5", "drop=2"}));
    EXPECT_EQ(o.serial, "A123");
    EXPECT_EQ(o.firmware, "2.1");
}

TEST(SimOptions, RefusesBadArguments)
{
    // The refused cases include: a missing value, ports outside 0..65535 or with trailing text, a
    // serial with a comma or quote, an empty firmware, a bare positional word, and --run with no
    // command or given with "=". --record and --replay cannot both be given. Replay tolerances of
    // "x", -1, 1 and "nan" are refused. Replay-only options and --fault are refused when their
    // counterpart is missing or clashes.
    const std::vector<std::vector<std::string>> cases = {
        {"--port"},          {"--port", "70000"}, {"--port", "-1"},          {"--port", "12ab"},
        {"--fault", "boom"}, {"--bogus"},         {"--serial", "a,b"},       {"--firmware", ""},
        {"--serial", "\"x"}, {"extra"},           {"--run"},                 {"--run=true"},
        {"--replay"},        {"--record="},       {"--record", "a", "--replay", "b"},
        {"--replay", "r", "--replay-tolerance", "x"}, {"--replay", "r", "--replay-tolerance", "-1"},
        {"--replay", "r", "--replay-tolerance", "1"},  {"--replay", "r", "--replay-tolerance", "nan"},
        {"--replay-timing"}, {"--replay-tolerance", "0.1"}, {"--replay-complete"},
        {"--replay", "r", "--fault", "drop"},
    };
    for (const auto& args : cases) {
        Options o;
        std::string error;
        // The first argument is printed to show which case failed, and each refusal must also
        // leave an error text.
        EXPECT_FALSE(parseOptions(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(SimOptions, IdleTimeoutInMilliseconds)
{
    // Absent, the idle time-out defaults to 600000 ms. 2147483647, the largest value a 32-bit
    // signed int holds, is accepted and one more is refused. Negative, fractional and missing
    // values are refused.
    const struct {
        std::vector<std::string> args;
        bool ok;
        long long ms;
    } cases[] = {
        {{}, true, 600000},
        {{"--idle-timeout", "200"}, true, 200},
        {{"--idle-timeout=0"}, true, 0},
        {{"--idle-timeout", "2147483647"}, true, 2147483647},
        {{"--idle-timeout", "2147483648"}, false, 0},
        {{"--idle-timeout", "-1"}, false, 0},
        {{"--idle-timeout", "1.5"}, false, 0},
        {{"--idle-timeout"}, false, 0},
    };
    for (const auto& c : cases) {
        Options o;
        std::string error;
        EXPECT_EQ(parseOptions(c.args, o, error), c.ok) << (c.args.empty() ? "" : c.args.back());
        // For a refused value, the error text must name the idle option.
        if (c.ok) EXPECT_EQ(o.idleTimeout.count(), c.ms);
        else EXPECT_NE(error.find("idle"), std::string::npos) << error;
    }
}

TEST(SimOptions, ReadsTheRecordAndReplayOptions)
{
    Options o;
    std::string error;
    ASSERT_TRUE(parseOptions({"--replay", "a.rec", "--replay-tolerance=1e-9", "--replay-timing", "--replay-complete",
                              "--run", "prog"},
                             o, error))
        << error;
    EXPECT_EQ(o.replay, "a.rec");
    EXPECT_EQ(o.replayTolerance, 1e-9);
    EXPECT_TRUE(o.replayTiming);
    EXPECT_TRUE(o.replayComplete);
    EXPECT_EQ(o.run, std::vector<std::string>{"prog"});
    Options r;
    ASSERT_TRUE(parseOptions({"--record=b.rec"}, r, error)) << error;
    EXPECT_EQ(r.record, "b.rec");
    // Without --replay-tolerance the tolerance stays -1, which sameMessage treats as byte-for-byte
    // comparison.
    EXPECT_EQ(r.replayTolerance, -1);
}

// Everything after --run is the command, options of the simulator's or not.
TEST(SimOptions, RunTakesTheRestAsTheCommand)
{
    Options o;
    std::string error;
    // Options before --run still apply, here -v; those after it go into the command, so the port
    // keeps its default 5025.
    ASSERT_TRUE(parseOptions({"-v", "--run", "prog", "--port", "9", "-v"}, o, error)) << error;
    EXPECT_EQ(o.run, (std::vector<std::string>{"prog", "--port", "9", "-v"}));
    EXPECT_EQ(o.port, 5025);
    EXPECT_TRUE(o.verbose);
}

}  // namespace
}  // namespace zqsim
