// The one reading of the status registers that `zq5082 status` and the panel's
// GET /api/status share: each register by its query, the event status register
// from its text reply, every bit named, and a failed query ending the reading.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "cli/status_registers.h"

namespace zqcli {
namespace {

struct FakeInstrument {
    std::map<std::string, Result> replies;
    std::map<std::string, long> failures;
    std::vector<std::string> asked;

    RegisterQuery query() {
        return [this](const char *stem, Result *reply) -> long {
            asked.push_back(stem);
            if (failures.count(stem)) return failures[stem];
            if (replies.count(stem)) *reply = replies[stem];
            return 0;
        };
    }
};

Result number(double x) {
    Result r;
    r.number = x;
    return r;
}

Result text(const char *t) {
    Result r;
    r.text = t;
    return r;
}

TEST(StatusRegisters, EachIsReadByItsQueryTheEventStatusFromItsTextAndEveryBitNamed) {
    FakeInstrument instrument;
    instrument.replies = {{"QurStb", number(68)},           // error queue, service request
                          {"QurEsr", text("+36")},          // query error, command error
                          {"QurStatQuesCond", number(512)},  // a bit without a name
                          {"QurStatQuesEven", number(-1)},   // no register value
                          {"QurStatOperCond", number(NAN)},  // no register value
                          {"QurStatOperEven", number(4294967296.0)}};
    std::vector<RegisterReading> readings;
    ASSERT_EQ(readStatusRegisters(instrument.query(), &readings), 0);
    const std::vector<std::string> order = {"QurStb",          "QurEsr",          "QurStatQuesCond",
                                            "QurStatQuesEven", "QurStatOperCond", "QurStatOperEven"};
    EXPECT_EQ(instrument.asked, order);
    struct Expected {
        const char *name;
        unsigned long value;
        std::vector<std::string> bits;
    } expected[] = {
        {"status byte", 68, {"error queue", "service request"}},
        {"event status", 36, {"query error", "command error"}},
        {"questionable condition", 512, {"bit 9"}},
        {"questionable event", 0, {}},
        {"operation condition", 0, {}},
        {"operation event", 0, {}},
    };
    ASSERT_EQ(readings.size(), std::size(expected));
    for (std::size_t i = 0; i < readings.size(); ++i) {
        EXPECT_STREQ(readings[i].reg->name, expected[i].name);
        EXPECT_EQ(readings[i].value, expected[i].value) << expected[i].name;
        EXPECT_EQ(readings[i].bits, expected[i].bits) << expected[i].name;
    }
}

TEST(StatusRegisters, AFailedQueryEndsTheReadingAndNamesItsRegister) {
    FakeInstrument instrument;
    instrument.failures = {{"QurStatQuesCond", -1073807339}};
    std::vector<RegisterReading> readings;
    const StatusRegister *failed = nullptr;
    EXPECT_EQ(readStatusRegisters(instrument.query(), &readings, &failed), -1073807339);
    ASSERT_NE(failed, nullptr);
    EXPECT_STREQ(failed->name, "questionable condition");
    EXPECT_EQ(instrument.asked, (std::vector<std::string>{"QurStb", "QurEsr", "QurStatQuesCond"}));
}

}  // namespace
}  // namespace zqcli
