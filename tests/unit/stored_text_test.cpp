// A text the store holds goes into a command as one operand or not at all,
// whoever put it there: an instrument's reply stored by its query, or a
// client's own write into zq5082Str. The LAN set functions refuse such a text
// from their caller; the same rule holds when the command is built, so
// nothing reaches the instrument.
#include <cstring>
#include <string>

#include "driver_fixture.h"
#include "platform/visa/visa.h"

namespace {

using zq::visa::Op;

struct LanText {
    const char *name;
    long(ZQ_STDCALL *query)(unsigned long, char *);
    short setCommand;
    char *field;
    std::size_t width;
};

const LanText kLanTexts[] = {
    {"SystLanDns", ZQ5082_QurSystLanDns, 160, zq5082Str.SystLanDns, sizeof zq5082Str.SystLanDns},
    {"SystLanIp", ZQ5082_QurSystLanIp, 162, zq5082Str.SystLanIp, sizeof zq5082Str.SystLanIp},
    {"SystLanMask", ZQ5082_QurSystLanMask, 164, zq5082Str.SystLanMask, sizeof zq5082Str.SystLanMask},
    {"SystLanGate", ZQ5082_QurSystLanGate, 166, zq5082Str.SystLanGate, sizeof zq5082Str.SystLanGate},
};

const char kHostile[] = "10.0.0.5;*RST;:SYST:SEC:ERAS";

class StoredText : public DriverTest {};

// The query keeps what the instrument said (its first word, as every string
// query stores it): the caller sees the reply. Building it into the set
// command is what is refused, with the LAN set functions' -10003.
TEST_F(StoredText, AHostileReplyIsStoredButNeverSent) {
    const unsigned long h = openInstrument();
    for (const LanText &t : kLanTexts) {
        SCOPED_TRACE(t.name);
        fake.clearCalls();
        fake.queueReply(std::string(kHostile) + "\n");
        char out[256] = "";
        ASSERT_EQ(t.query(h, out), 0);
        EXPECT_STREQ(out, kHostile);
        EXPECT_STREQ(t.field, kHostile);
        fake.clearCalls();
        EXPECT_EQ(SetScpiCmd(h, t.setCommand, 0, 0), -10003);
        EXPECT_TRUE(fake.calls(Op::Write).empty()) << "sent: " << fake.written();
        EXPECT_EQ(newestEntry().code, -10003);
        EXPECT_EQ(newestEntry().module, "ZQ5082scpi");
        EXPECT_EQ(newestEntry().line, 1981);
        EXPECT_STREQ(t.field, kHostile) << "the store keeps the reply";
        // A plain address in the field is sent as before.
        std::strcpy(t.field, "10.0.0.9");
        ASSERT_EQ(SetScpiCmd(h, t.setCommand, 0, 0), 0);
        ASSERT_EQ(fake.writes().size(), 1u);
        EXPECT_NE(fake.writes()[0].find(" 10.0.0.9;\n"), std::string::npos) << fake.writes()[0];
    }
}

// A client writes the exported table directly: a ';', a line end, a C1
// control or any byte outside printable ASCII refuses the build alike.
TEST_F(StoredText, AClientsWriteIntoTheStoreFollowsTheSameRule) {
    const unsigned long h = openInstrument();
    const std::string texts[] = {"10.0.0.1;*RST", "10.0.0.1\n*RST", std::string("10.0.0.1\x85*RST"), ";"};
    for (const LanText &t : kLanTexts) {
        for (const std::string &text : texts) {
            SCOPED_TRACE(std::string(t.name) + " " + text);
            std::memset(t.field, 0, t.width);
            std::memcpy(t.field, text.data(), text.size());
            EXPECT_EQ(SetScpiCmd(h, t.setCommand, 0, 0), -10003);
        }
    }
    EXPECT_TRUE(fake.calls(Op::Write).empty()) << "sent: " << fake.written();
}

// The LAN set functions refuse the same texts from their caller and keep the
// store as it was; the rule is one.
TEST_F(StoredText, TheSetFunctionsRefuseWhatTheBuilderRefuses) {
    const unsigned long h = openInstrument();
    std::strcpy(zq5082Str.SystLanIp, "10.0.0.2");
    char hostile[sizeof kHostile];
    std::memcpy(hostile, kHostile, sizeof kHostile);
    EXPECT_EQ(ZQ5082_SetSystLanIp(h, hostile), -10003);
    EXPECT_STREQ(zq5082Str.SystLanIp, "10.0.0.2");
    EXPECT_TRUE(fake.calls(Op::Write).empty());
}

}  // namespace
