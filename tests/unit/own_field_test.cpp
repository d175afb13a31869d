// A text query handed its own store field as the caller's buffer
// (ZQ5082_QurSystLanIp(h, zq5082Str.SystLanIp)) writes no further than that
// field: the fields after it keep their texts.
#include <cstring>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "drv/registry.h"
#include "registry_call.h"

namespace {

using zq::registry::Entry;
using zq::registry::Kind;
using zq::registry::SlotType;

std::vector<const Entry *> textQueriesWithAField() {
    std::vector<const Entry *> out;
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const Entry &e = zq::registry::entries()[i];
        if ((e.kind == Kind::QurString || e.kind == Kind::QurWholeReply) && e.slotType == SlotType::Text)
            out.push_back(&e);
    }
    return out;
}

class OwnField : public DriverTest, public ::testing::WithParamInterface<const Entry *> {};

TEST_P(OwnField, TheReplyStaysInsideIt) {
    const Entry &e = *GetParam();
    const unsigned long h = openInstrument();
    char *field = static_cast<char *>(const_cast<void *>(e.slotAddress));
    const std::size_t offset = static_cast<std::size_t>(field - reinterpret_cast<char *>(&zq5082Str));
    const zq5082StrTable before = zq5082Str;
    const std::string word(300, 'w');
    fake.queueReply(word + "\n");
    using Fn = long(ZQ_STDCALL *)(unsigned long, char *);
    EXPECT_EQ(reinterpret_cast<Fn>(e.api)(h, field), 0);
    const std::size_t width = strnlen(field, sizeof zq5082Str - offset) + 1;
    ASSERT_LE(offset + width, sizeof zq5082Str);
    EXPECT_EQ(std::string(field), std::string(width - 1, 'w'));
    // Everything after the field, but the reply buffer, is as it was.
    const char *now = reinterpret_cast<const char *>(&zq5082Str);
    const char *then = reinterpret_cast<const char *>(&before);
    const std::size_t reply = static_cast<std::size_t>(zq5082Str.ReplyBuf - now);
    for (std::size_t i = offset + width; i < sizeof zq5082Str; ++i) {
        if (i >= reply && i < reply + sizeof zq5082Str.ReplyBuf) continue;
        ASSERT_EQ(now[i], then[i]) << "byte " << i - offset << " after the field's start changed";
    }
}

INSTANTIATE_TEST_SUITE_P(TextQueries, OwnField, ::testing::ValuesIn(textQueriesWithAField()),
                         [](const auto &info) { return registry_call::shortName(*info.param); });

// A place inside the field is as safe as its start.
TEST_F(DriverTest, APlaceInsideTheFieldStopsAtItsEnd) {
    const unsigned long h = openInstrument();
    const std::string mask = zq5082Str.SystLanMask;
    fake.queueReply(std::string(300, 'x') + "\n");
    EXPECT_EQ(ZQ5082_QurSystLanIp(h, zq5082Str.SystLanIp + 10), 0);
    EXPECT_EQ(std::string(zq5082Str.SystLanMask), mask);
    EXPECT_LT(strnlen(zq5082Str.SystLanIp, sizeof zq5082Str.SystLanIp), sizeof zq5082Str.SystLanIp);
}

}  // namespace
