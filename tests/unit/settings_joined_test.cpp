// The settings read in compound messages, on the wire: the queries of one
// query per setting, joined with ';' into messages of at most 1024 bytes; each
// reply's fields go to their settings as the single replies would; a reply
// short of a field has one error-queue read and its message's queries asked
// again one at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "drv/settings.h"
#include "drv/settings_table.h"
#include "scpi/catalogue.h"

namespace {

using zq::registry::Kind;
using zq::settings::Form;
using zq::settings::Row;

class SettingsJoined : public DriverTest {
protected:
    void TearDown() override { zq::settings::useForm(Form::Joined); }

    static std::vector<const Row *> readRows() {
        std::vector<const Row *> out;
        for (const Row &r : zq::settings::rows()) {
            if (r.query) out.push_back(&r);
        }
        return out;
    }
    // A reply each query takes, without its line feed.
    static std::string replyFor(const Row &r) {
        if (r.isList()) return "1,2,3";
        if (r.query->kind == Kind::QurEnum) {
            const zq::scpi::Operand &o = zq::scpi::kCommands[zq::scpi::idOf(r.set->ids[0])].operands[0];
            return zq::scpi::textAt(o.table, 1);
        }
        return "1";
    }
    // The queries one at a time send: each unit without its ';' and line feed.
    std::vector<std::string> singleQueries(unsigned long h) {
        zq::settings::useForm(Form::OneAtATime);
        for (const Row *r : readRows()) fake.queueReply(replyFor(*r) + "\n");
        EXPECT_EQ(ZQ5082_ReadSettings(h, nullptr), 0);
        zq::settings::useForm(Form::Joined);
        std::vector<std::string> out;
        for (std::string w : fake.writes()) {
            while (!w.empty() && (w.back() == '\n' || w.back() == ';')) w.pop_back();
            out.push_back(w);
        }
        fake.clearCalls();
        return out;
    }
    // The units packed as the driver packs them: as many as fit in 1024 bytes with the line feed.
    static std::vector<std::vector<std::size_t>> packed(const std::vector<std::string> &units) {
        std::vector<std::vector<std::size_t>> out;
        std::size_t size = 0;
        for (std::size_t u = 0; u < units.size(); ++u) {
            if (out.empty() || size + 1 + units[u].size() > zq::settings::kMessageBytes) {
                out.emplace_back();
                size = units[u].size() + 1;
            } else {
                size += 1 + units[u].size();
            }
            out.back().push_back(u);
        }
        return out;
    }
    static std::string joined(const std::vector<std::string> &parts, const std::vector<std::size_t> &which) {
        std::string out;
        for (std::size_t k : which) out += (out.empty() ? "" : ";") + parts[k];
        return out;
    }
};

TEST_F(SettingsJoined, TheQueriesGoJoinedAndEachFieldIsStoredAsItsOwnReplyWouldBe) {
    const unsigned long h = openInstrument();
    const std::vector<std::string> units = singleQueries(h);
    const std::vector<const Row *> rows = readRows();
    ASSERT_EQ(units.size(), rows.size());
    std::vector<std::string> replies;
    for (const Row *r : rows) replies.push_back(replyFor(*r));
    const auto messages = packed(units);
    ASSERT_GE(messages.size(), 2u) << "77 queries do not fit in one message of 1024 bytes";
    for (const auto &m : messages) fake.queueReply(joined(replies, m) + "\n");
    InitialDrvVar(1);
    long failed = -1;
    EXPECT_EQ(ZQ5082_ReadSettings(h, &failed), 0);
    EXPECT_EQ(failed, 0);
    std::vector<std::string> expected;
    for (const auto &m : messages) expected.push_back(joined(units, m) + "\n");
    EXPECT_EQ(fake.writes(), expected);
    for (const std::string &w : fake.writes()) EXPECT_LE(w.size(), zq::settings::kMessageBytes);
    EXPECT_EQ(zq5082Number.PowLev[0], 1.0);
    EXPECT_EQ(zq5082Enum.AlcBw, 1);
    EXPECT_EQ(zq5082Number.ListDwell[2], 3.0) << "a list's points are one field, commas and all";
    EXPECT_TRUE(std::isnan(zq5082Number.ListDwell[3]));
}

TEST_F(SettingsJoined, AReplyShortOfAFieldHasItsMessageAskedAgainOneAtATime) {
    const unsigned long h = openInstrument();
    const std::vector<std::string> units = singleQueries(h);
    const std::vector<const Row *> rows = readRows();
    std::vector<std::string> replies;
    for (const Row *r : rows) replies.push_back(replyFor(*r));
    const auto messages = packed(units);
    // The first message's second query is refused: its field is dropped, -113 queued.
    std::vector<std::size_t> answered = messages[0];
    answered.erase(answered.begin() + 1);
    fake.queueReply(joined(replies, answered) + "\n");
    fake.queueReply("-113,\"Undefined header; :FREQ:MULX?\"\n");
    for (std::size_t k : messages[0]) {
        if (k == messages[0][1]) fake.queueTimeout();
        else fake.queueReply(replies[k] + "\n");
    }
    for (std::size_t m = 1; m < messages.size(); ++m) fake.queueReply(joined(replies, messages[m]) + "\n");
    zq5082Number.FreqCw[0] = 123.0;
    long failed = -1;
    EXPECT_EQ(ZQ5082_ReadSettings(h, &failed), VI_ERROR_TMO);
    EXPECT_EQ(failed, 1);
    std::vector<std::string> expected = {joined(units, messages[0]) + "\n", ":SYSTem:ERRor?\n"};
    for (std::size_t k : messages[0]) expected.push_back(units[k] + ";\n");
    for (std::size_t m = 1; m < messages.size(); ++m) expected.push_back(joined(units, messages[m]) + "\n");
    EXPECT_EQ(fake.writes(), expected);
    EXPECT_EQ(zq5082Number.PowLev[0], 1.0) << "the settings after the refused one were read";
    EXPECT_EQ(zq5082Number.ListDwell[2], 3.0);
}

}  // namespace
