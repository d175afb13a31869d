// The command buffer's private state, shared by the builder and the sender.
#pragma once

#include <atomic>
#include <cstdint>

namespace zq::scpi {

// Length of the text in CtrScpi after the last successful build.
extern std::int32_t m_cmdLength;
// Bytes transferred by the last write (written outside the shared-state lock).
extern std::atomic<std::uint32_t> m_writeCount;

}  // namespace zq::scpi
