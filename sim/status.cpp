/*
 * Keeps the instrument's status state: register groups latch filtered condition edges into event
 * bits, and errors queue up while setting their class bit in the standard event register. The
 * status byte is computed from all of these on demand.
 */
#include "sim/status.h"

namespace zqsim {

void StatusGroup::setCondition(uint16_t next)
{
    // With condition 0b01 and next 0b10, rising is 0b10 and falling 0b01; event bits only
    // accumulate until clear() zeroes them.
    uint16_t rising = static_cast<uint16_t>(~condition & next);
    uint16_t falling = static_cast<uint16_t>(condition & ~next);
    event = static_cast<uint16_t>(event | (rising & ptr) | (falling & ntr));
    condition = next;
}

void StatusGroup::preset()
{
    ptr = 0x7FFF;
    ntr = 0;
    enable = 0;
}

void StatusSystem::pushError(Error e)
{
    int code = static_cast<int>(e);
    // Codes -100 to -199 set the command error bit, -200 to -299 the execution bit, and so on;
    // codes outside -100..-499 set none.
    if (code <= -100 && code > -200) esr |= kEsrCommandError;
    else if (code <= -200 && code > -300) esr |= kEsrExecutionError;
    else if (code <= -300 && code > -400) esr |= kEsrDeviceError;
    else if (code <= -400 && code > -500) esr |= kEsrQueryError;

    if (m_errors.size() < kQueueSize) {
        m_errors.push_back(e);
    } else {
        // A full queue keeps its older entries and replaces only the newest with the overflow
        // error.
        m_errors.back() = Error::QueueOverflow;
        esr |= kEsrDeviceError;
    }
}

Error StatusSystem::popError()
{
    if (m_errors.empty()) return Error::NoError;
    Error e = m_errors.front();
    m_errors.pop_front();
    return e;
}

void StatusSystem::clear()
{
    m_errors.clear();
    esr = 0;
    questionable.event = 0;
    operation.event = 0;
}

uint8_t StatusSystem::statusByte(bool messageAvailable) const
{
    uint8_t stb = 0;
    if (!m_errors.empty()) stb |= kStbErrorQueue;
    if (questionable.summary()) stb |= kStbQuestionable;
    if (messageAvailable) stb |= kStbMessageAvailable;
    if (esr & ese) stb |= kStbEventStatus;
    if (operation.summary()) stb |= kStbOperation;
    // The mask keeps sre's own 0x40 bit from requesting service.
    if (stb & sre & ~kStbRequestService) stb |= kStbRequestService;
    return stb;
}

}  // namespace zqsim
