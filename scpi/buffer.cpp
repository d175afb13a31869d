// CtrScpi and InitialScpiVar.
#include "scpi/buffer.h"

#include <cstring>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "error/once.h"
#include "platform/engine/locks.h"

char CtrScpi[ZQ5082_SCPI_BUFFER_SIZE];

namespace zq::scpi {

std::int32_t m_cmdLength;
std::atomic<std::uint32_t> m_writeCount{0};

namespace {
std::uint16_t m_scpiVarDone;
constexpr int kLineInitialScpiVar = 2137;
// Initialisation clears only the head of the buffer, as long as a reply buffer.
constexpr std::size_t kClearedHead = 1601;
}  // namespace

}  // namespace zq::scpi

extern "C" ZQ_API long ZQ_STDCALL InitialScpiVar(unsigned short mode) {
    using namespace zq::scpi;
    zq::locks::SharedLock shared;
    const long result = zq::initialiseOnce(m_scpiVarDone, mode, [] {
        std::memset(CtrScpi, 0, kClearedHead);
        m_writeCount = 0;
    });
    return zq::recordScpi(result, kLineInitialScpiVar);
}
