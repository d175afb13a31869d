#include "platform/visa/failure_cause.h"

#include <map>
#include <mutex>

namespace zq {
namespace visa {
namespace {

thread_local std::string m_cause;
thread_local std::string m_lastOpenFailure;

std::mutex m_sessionMutex;
std::map<ViSession, std::string> m_sessionCauses;

// A cause is one line of modest length, whatever a peer or a name put in it.
std::string bounded(const std::string &text) {
    std::string out = text.substr(0, 240);
    for (char &c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return out;
}

}  // namespace

void setCause(const std::string &text) { m_cause = bounded(text); }

void setCauseIfNone(const std::string &text) {
    if (m_cause.empty()) setCause(text);
}

void clearCause() { m_cause.clear(); }

std::string cause() { return m_cause; }

void openFailed(const std::string &resource) {
    m_lastOpenFailure = bounded(resource + ": " + (m_cause.empty() ? std::string("no cause known") : m_cause));
}

std::string lastOpenFailure() { return m_lastOpenFailure; }

void setSessionCause(ViSession vi, const std::string &text) {
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    // Bounded: a program that leaks sessions does not grow this without end.
    if (m_sessionCauses.size() >= 4096 && m_sessionCauses.find(vi) == m_sessionCauses.end())
        m_sessionCauses.erase(m_sessionCauses.begin());
    m_sessionCauses[vi] = bounded(text);
}

std::string sessionCause(ViSession vi) {
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    auto it = m_sessionCauses.find(vi);
    return it == m_sessionCauses.end() ? std::string() : it->second;
}

void forgetSession(ViSession vi) {
    std::lock_guard<std::mutex> lock(m_sessionMutex);
    m_sessionCauses.erase(vi);
}

}  // namespace visa
}  // namespace zq
