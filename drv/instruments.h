// The instrument table and the current instrument, shared by the session
// functions, the send step, the forwarders and discovery. Read and changed
// under the shared-state lock (platform/engine/locks.h).
#pragma once

#include <cstdint>

#include "ZQ5082drive.h"
#include "scpi/transmit.h"

namespace zq::drv {

constexpr int kTableSize = 1000;
constexpr std::int32_t kWorkAttrBlocked = 3;
constexpr std::uint32_t kSessionTimeoutMs = scpi::kSessionTimeoutMs;

struct InstrRecord {
    std::uint16_t vxiSlot;
    std::uint16_t vxiLa;
    std::uint32_t session;
    std::uint32_t handleSession;
    char rsrcName[256];
};

extern InstrRecord *m_instrTable[kTableSize];
extern std::uint32_t m_instrCount;
extern std::uint16_t m_curInstr;

// Discovery bookkeeping.
extern std::uint32_t m_findList;
extern char m_instrDesc[256];
extern std::uint32_t m_findCount;
extern std::uint16_t m_manfId;
extern std::uint16_t m_modelCode;

// The guard of every command function: the client blocked the API.
inline bool workBlocked() { return m_workAttr == kWorkAttrBlocked; }

// The current instrument's record, or null while its entry is empty.
InstrRecord *currentRecord();

// The session the forwarders use: that of the current entry, 0 while it is empty.
std::uint32_t currentSession();

// The sessions opened for instruments (by ZQ5082_init, a search or a re-open)
// and not closed: those of the table's records and any a re-open left behind.
// The send step writes to exactly these. Under the shared-state lock.
// noteSessionOpen returns false when no memory is left (nothing noted).
bool noteSessionOpen(std::uint32_t session);
void noteSessionClosed(std::uint32_t session);
bool isOpenSession(std::uint32_t session);

// Closes a session the driver opened for an instrument, in turn after the
// calls on it, and forgets it; one it does not know open is left alone (a
// session number may already name another's). Takes the locks itself: call
// it without. Returns the close status, or VI_SUCCESS for a session not open.
long closeInstrumentSession(std::uint32_t session);

// How many entries of the table hold a record. Under the shared-state lock.
std::uint32_t occupiedEntries();

// Title of the driver's failure pop-ups (GBK).
extern const char kFailureTitle[];

// Opens viData unless it is open, and hands it out through rm when given. A
// failure shows its pop-up and is recorded at `line`; returns 0 or that status.
// Takes the shared-state lock itself: call it without.
long openResourceManager(int line, std::uint32_t *rm = nullptr);

// A read on a new session ends at the first line feed; statuses are not checked.
void setLineFeedTermination(std::uint32_t session);

}  // namespace zq::drv
