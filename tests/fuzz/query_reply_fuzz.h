// Shared by the fuzz targets that hand a query a reply: a fake VISA session
// opened through the driver, whatever the input does to the one before.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ZQ5082drive.h"
#include "platform/visa/fake_provider.h"

namespace fuzz {

inline void check(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

// A fresh fake instrument for one input; pop-ups of failed reads go nowhere.
class FakeInstrument {
public:
    FakeInstrument() {
        SetMessagePopupHandler([](const char *, const char *) { return 0; });
        m_fake = std::make_unique<zq::visa::FakeProvider>();
        m_fake->install();
        InitialErrorStack(&ErrorStatck, 1);
        InitialOtherVar(1);
        InitialDrvVar(1);
        InitialScpiVar(1);
        check(ZQ5082_init(const_cast<char *>("TCPIP0::10.0.0.5::5025::SOCKET"), 0, 0, &m_handle) == 0, "init");
    }
    ~FakeInstrument() {
        ZQ5082_close(m_handle);
        m_fake->uninstall();
    }

    unsigned long handle() const { return m_handle; }

    // The reply as one message, or trickling in chunks of 1 to 64 bytes with the
    // fake's clock (a reply without a line feed then times out at once).
    void queue(const std::uint8_t *data, std::size_t size, std::uint8_t how) {
        const std::string bytes(reinterpret_cast<const char *>(data), size);
        if (how % 2 == 0) m_fake->queueReply(bytes);
        else m_fake->queueTrickle(bytes, 1 + (how / 2) % 64, 1);
    }

private:
    std::unique_ptr<zq::visa::FakeProvider> m_fake;
    unsigned long m_handle = 0;
};

// A result a reply may cause: success, an unmatched reply, or a failed read.
inline bool replyResult(long r) {
    return r == 0 || r == -10004 || r == static_cast<long>(VI_ERROR_TMO) || r == static_cast<long>(VI_ERROR_IO) ||
           r == static_cast<long>(VI_ERROR_ALLOC);
}

}  // namespace fuzz
