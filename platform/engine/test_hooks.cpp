// The recorders tests use in place of the real pop-ups and delays. Built into
// the test-support library, never into the shipped library.
#include <mutex>

#include "platform/engine/engine.h"

namespace zq {
namespace engine {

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

ScopedPopupCapture::ScopedPopupCapture() {
    m_previous = setPopupHook([this](const char *title, const char *message) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_popups.push_back({title != nullptr ? title : "", message != nullptr ? message : ""});
        return 0;
    });
}

ScopedPopupCapture::~ScopedPopupCapture() { setPopupHook(std::move(m_previous)); }

std::vector<ScopedPopupCapture::Popup> ScopedPopupCapture::popups() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_popups;
}

}  // namespace engine
}  // namespace zq
