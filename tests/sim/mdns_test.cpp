// The simulator's mDNS responder: what it answers to a one-shot query, to a
// query from port 5353, and what it leaves unanswered, read back with the
// driver's DNS reader; and the options that turn it on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/visa/dns_message.h"
#include "sim/instrument.h"
#include "sim/mdns.h"
#include "sim/options.h"

namespace {

namespace dns = zq::dns;

std::unique_ptr<zqsim::MdnsResponder> responder()
{
    auto r = std::make_unique<zqsim::MdnsResponder>("ZQ5082 bench.1", "10.82.0.13", false);
    r->addService("_scpi-raw._tcp", 5025);
    r->addService("_vxi-11._tcp", 111);
    return r;
}

dns::Message ask(const std::unique_ptr<zqsim::MdnsResponder>& r, const std::string& name, uint16_t type, bool unicast,
                 uint16_t id = 0x4242)
{
    dns::MessageWriter q(id, 0);
    q.question(name, type, dns::kClassIn);
    const std::string reply =
        r->answer(reinterpret_cast<const unsigned char*>(q.bytes().data()), q.bytes().size(), unicast);
    dns::Message m;
    std::string why;
    if (!reply.empty()) {
        EXPECT_TRUE(dns::readMessage(reinterpret_cast<const unsigned char*>(reply.data()), reply.size(), &m, &why))
            << why;
    }
    return m;
}

TEST(MdnsResponder, AnswersAOneShotBrowseWithEverythingToReachIt)
{
    const dns::Message m = ask(responder(), "_scpi-raw._tcp.local", dns::kTypePtr, true);
    ASSERT_TRUE(m.isResponse());
    EXPECT_EQ(m.id, 0x4242);  // a one-shot query's id and question come back
    ASSERT_EQ(m.questions.size(), 1u);
    EXPECT_EQ(m.questions[0].name, "_scpi-raw._tcp.local");
    std::vector<uint16_t> types;
    for (const dns::Record& r : m.records) {
        types.push_back(r.type);
        EXPECT_EQ(r.ttl, 10u) << r.name;
    }
    EXPECT_EQ(types, (std::vector<uint16_t>{dns::kTypePtr, dns::kTypeSrv, dns::kTypeTxt, dns::kTypeA}));
    EXPECT_EQ(m.records[0].target, "zq5082 bench\\.1._scpi-raw._tcp.local");
    EXPECT_EQ(m.records[1].port, 5025);
    EXPECT_EQ(m.records[1].target, "zq5082-bench-1.local");
    EXPECT_EQ(std::vector<unsigned char>(m.records[3].address.begin(), m.records[3].address.begin() + 4),
              (std::vector<unsigned char>{10, 82, 0, 13}));
}

TEST(MdnsResponder, AnswersAQueryFromPort5353ForTheGroup)
{
    const dns::Message m = ask(responder(), "_vxi-11._tcp.local", dns::kTypePtr, false);
    EXPECT_EQ(m.id, 0);
    EXPECT_TRUE(m.questions.empty());
    ASSERT_FALSE(m.records.empty());
    EXPECT_EQ(m.records[0].ttl, 4500u);
    EXPECT_EQ(m.records[1].port, 111);
}

TEST(MdnsResponder, AnswersItsHostAndInstanceNamesAndNothingElse)
{
    const auto r = responder();
    const dns::Message host = ask(r, "ZQ5082-BENCH-1.local", dns::kTypeA, true);
    ASSERT_EQ(host.records.size(), 1u);
    EXPECT_EQ(host.records[0].type, dns::kTypeA);
    const dns::Message srv = ask(r, "ZQ5082 bench\\.1._vxi-11._tcp.local", dns::kTypeSrv, true);
    ASSERT_FALSE(srv.records.empty());
    EXPECT_EQ(srv.records[0].port, 111);
    EXPECT_TRUE(ask(r, "_hislip._tcp.local", dns::kTypePtr, true).records.empty());
    EXPECT_TRUE(ask(r, "_lxi._tcp.local", dns::kTypePtr, true).records.empty()) << "not added to this responder";
    EXPECT_TRUE(ask(r, "other.local", dns::kTypeA, true).records.empty());
    // A response, or bytes that are no message, are not answered.
    const std::string junk = "\x00\x00\x84\x00\x00\x01";
    EXPECT_EQ(r->answer(reinterpret_cast<const unsigned char*>(junk.data()), junk.size(), true), "");
}

TEST(MdnsOptions, NameAndIdentityAreCheckedText)
{
    zqsim::Options o;
    std::string error;
    ASSERT_TRUE(zqsim::parseOptions({"--mdns", "Bench 1", "--idn", "ACME,WIDGET,1,2"}, o, error)) << error;
    EXPECT_EQ(o.mdnsName, "Bench 1");
    EXPECT_EQ(o.idn, "ACME,WIDGET,1,2");
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--mdns", ""}, {"--mdns", std::string(64, 'x')}, {"--idn", "a\nb"}, {"--idn", std::string(201, 'x')}}) {
        zqsim::Options x;
        EXPECT_FALSE(zqsim::parseOptions(bad, x, error)) << bad[0];
    }
    zqsim::Instrument instrument;
    instrument.setIdentityText("ACME,WIDGET,1,2");
    EXPECT_EQ(instrument.identity(), "ACME,WIDGET,1,2");
    instrument.setIdentityText("");
    EXPECT_EQ(instrument.identity().rfind("\"DRAVEK,ZQ5082K,", 0), 0u);
}

}  // namespace
