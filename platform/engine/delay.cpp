#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"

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

ScopedDelayRecorder::ScopedDelayRecorder() {
    m_previous = setDelayHook([this](double seconds) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delays.push_back(seconds);
    });
}

ScopedDelayRecorder::~ScopedDelayRecorder() { setDelayHook(std::move(m_previous)); }

std::vector<double> ScopedDelayRecorder::delays() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delays;
}

double ScopedDelayRecorder::total() const {
    double sum = 0;
    for (double d : delays()) sum += d;
    return sum;
}

}  // namespace engine
}  // namespace zq

extern "C" ZQ_API void SetDelayHandler(void (*handler)(double seconds)) {
    zq::engine::setDelayHook(handler ? zq::engine::DelayHook([handler](double seconds) { handler(seconds); })
                                     : zq::engine::DelayHook());
}

void Delay(double seconds) {
    using namespace zq::engine;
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
    // sleep_until resumes after signals and never returns early.
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_until(until);
}
