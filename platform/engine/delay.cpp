#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/engine/locks.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zq {
namespace engine {
namespace {

std::mutex m_delayMutex;
DelayHook m_delayHook;

// About 31 years: longer requests wait this long rather than overflow the clock.
constexpr double kLongestDelay = 1e9;

}  // namespace

DelayHook setDelayHook(DelayHook hook) {
    std::lock_guard<std::mutex> lock(m_delayMutex);
    DelayHook previous = std::move(m_delayHook);
    m_delayHook = std::move(hook);
    return previous;
}

}  // namespace engine
}  // namespace zq

extern "C" ZQ_API void SetDelayHandler(void (*handler)(double seconds)) {
    zq::engine::setDelayHook(handler ? zq::engine::DelayHook([handler](double seconds) { handler(seconds); })
                                     : zq::engine::DelayHook());
}

void Delay(double seconds) {
    using namespace zq::engine;
    // A wait holds no lock, and the host's handler may call back into the driver.
    zq::locks::OutsideLocks outside;
    DelayHook hook;
    {
        std::lock_guard<std::mutex> lock(m_delayMutex);
        hook = m_delayHook;
    }
    if (hook) {
        hook(seconds);
        return;
    }
    if (!(seconds > 0)) return;
    if (seconds > kLongestDelay) seconds = kLongestDelay;
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::ceil<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
#if defined(_WIN32)
    // Sleep may wake a little before its milliseconds are up; it sleeps again for the rest.
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        ::Sleep(static_cast<DWORD>(left < 0x7FFFFFFF ? left : 0x7FFFFFFF));
    }
#else
    // sleep_until resumes after signals and never returns early.
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
#endif
}
