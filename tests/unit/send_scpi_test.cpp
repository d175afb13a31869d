// ZQ5082_SendScpi: a command as given, and a query's whole reply.
#include <string>

#include "driver_fixture.h"
#include "platform/visa/visa.h"

namespace {

using zq::visa::Op;

class SendScpi : public DriverTest {};

TEST_F(SendScpi, WritesTheTextWithALineFeedAndReadsAQuerysWholeReply) {
    unsigned long h = openInstrument();
    char reply[64] = "x";
    EXPECT_EQ(ZQ5082_SendScpi(h, ":OUTP ON", reply, sizeof reply), 0);
    EXPECT_STREQ(reply, "") << "a command has no reply";
    fake.queueReply("+1.00000000000E+09\n");
    EXPECT_EQ(ZQ5082_SendScpi(h, ":FREQ?\n", reply, sizeof reply), 0);
    EXPECT_STREQ(reply, "+1.00000000000E+09");
    EXPECT_EQ(fake.written(), ":OUTP ON\n:FREQ?\n");
    // The query's input was flushed before its command went out.
    std::vector<std::string> order;
    for (const auto &c : fake.calls()) {
        if (c.op == Op::Write || c.op == Op::Flush) order.push_back(zq::visa::opName(c.op));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"viWrite", "viFlush", "viWrite"}));
}

TEST_F(SendScpi, AReplyLongerThanTheBufferIsCutAndNothingIsLeftBehind) {
    unsigned long h = openInstrument();
    const std::string longReply(5000, 'a');
    fake.queueReply(longReply + "\n");
    char small[8];
    EXPECT_EQ(ZQ5082_SendScpi(h, "*IDN?", small, sizeof small), 0);
    EXPECT_STREQ(small, "aaaaaaa");
    fake.queueReply("next\n");
    char next[16];
    EXPECT_EQ(ZQ5082_SendScpi(h, "*OPC?", next, sizeof next), 0);
    EXPECT_STREQ(next, "next");
}

TEST_F(SendScpi, FailuresAreReturnedAndRecorded) {
    unsigned long h = openInstrument();
    char reply[16];
    EXPECT_EQ(ZQ5082_SendScpi(h, nullptr, reply, sizeof reply), -10022);
    fake.queueTimeout();
    EXPECT_EQ(ZQ5082_SendScpi(h, "*IDN?", reply, sizeof reply), VI_ERROR_TMO);
    EXPECT_EQ(newestEntry().code, VI_ERROR_TMO);
    EXPECT_EQ(newestEntry().module, "ZQ5082scpi");
    // Without a reply buffer a query is only written.
    EXPECT_EQ(ZQ5082_SendScpi(h, "*IDN?", nullptr, 0), 0);
}

}  // namespace
