// libFuzzer target: any bytes as a received mDNS packet or portmapper answer.
//
// Reading either refuses the packet or keeps at most the capped numbers of
// questions and records, each name within 255 bytes on the wire; the search's
// merged list never holds more instruments than asked, and each of them has
// an address and prints as one line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/visa/dns_message.h"
#include "platform/visa/lan_discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    zq::dns::Message m;
    std::string why;
    if (zq::dns::readMessage(data, size, &m, &why)) {
        if (m.questions.size() > zq::dns::kMaxQuestions || m.records.size() > zq::dns::kMaxRecords) std::abort();
        for (const zq::dns::Record &r : m.records) {
            if (r.name.size() > 2 * zq::dns::kMaxName || r.target.size() > 2 * zq::dns::kMaxName) std::abort();
            if (r.texts.size() > zq::dns::kMaxTexts) std::abort();
        }
    } else if (why.empty()) {
        std::abort();
    }
    zq::visa::LanAnswers answers;
    // The same bytes from two sources, as an mDNS answer and a portmapper's.
    answers.mdnsPacket("10.0.0.1", data, size);
    answers.mdnsPacket("10.0.0.2", data, size);
    answers.portmapperReply("10.0.0.3", data, size, 0x01020304u);
    const std::size_t most = 1 + (size % 8);
    const auto found = answers.instruments(most);
    if (found.size() > most) std::abort();
    for (const zq::visa::LanInstrument &i : found) {
        if (i.address.empty()) std::abort();
        const std::string line = zq::visa::describeLine(i);
        if (line.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
