// IEEE 488.2 / SCPI status reporting: the error queue, the standard event status register
// and the two SCPI register groups feeding the status byte.
#ifndef ZQSIM_STATUS_H
#define ZQSIM_STATUS_H

#include <cstddef>
#include <cstdint>
#include <deque>

#include "sim/errors.h"

namespace zqsim {

// A SCPI register group: condition, transition filters, event and enable registers.
struct StatusGroup {
    uint16_t condition = 0;
    uint16_t ptr = 0x7FFF;
    uint16_t ntr = 0;
    uint16_t event = 0;
    uint16_t enable = 0;

    // Takes a new condition; transitions that pass the filters latch in the event register.
    void setCondition(uint16_t next);
    // STATus:PRESet: filters and enable back to their preset values.
    void preset();
    bool summary() const { return (event & enable) != 0; }
};

// Standard event status register bits.
enum EsrBit : uint8_t {
    kEsrOperationComplete = 0x01,
    kEsrQueryError = 0x04,
    kEsrDeviceError = 0x08,
    kEsrExecutionError = 0x10,
    kEsrCommandError = 0x20,
    kEsrPowerOn = 0x80,
};

// Status byte bits.
enum StbBit : uint8_t {
    kStbErrorQueue = 0x04,
    kStbQuestionable = 0x08,
    kStbMessageAvailable = 0x10,
    kStbEventStatus = 0x20,
    kStbRequestService = 0x40,
    kStbOperation = 0x80,
};

// Questionable condition bits the simulator drives.
constexpr uint16_t kQuesFrequency = 0x0020;  // reference unlocked: external source chosen, none present
// Operation condition bits the simulator drives.
constexpr uint16_t kOperSweeping = 0x0008;
constexpr uint16_t kOperWaitingForTrigger = 0x0020;

class StatusSystem {
public:
    static constexpr size_t kQueueSize = 30;

    StatusSystem() { esr = kEsrPowerOn; }

    // Queues an error (the newest is replaced by -350 once the queue is full) and sets the
    // standard event bit of its class.
    void pushError(Error e);
    // Oldest error, removed from the queue; NoError when empty.
    Error popError();
    size_t errorCount() const { return m_errors.size(); }
    const std::deque<Error>& errors() const { return m_errors; }

    // *CLS: empties the queue and the event registers.
    void clear();

    // The status byte; 'messageAvailable' tells whether output is waiting.
    uint8_t statusByte(bool messageAvailable) const;

    uint8_t esr = 0;
    uint8_t ese = 0;
    uint8_t sre = 0;
    StatusGroup questionable;
    StatusGroup operation;

private:
    std::deque<Error> m_errors;
};

}  // namespace zqsim

#endif
