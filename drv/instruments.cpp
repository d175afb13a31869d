// Opening, selecting, resetting and closing instruments; the instrument table.
#include "drv/instruments.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "error/codes.h"
#include "error/once.h"
#include "platform/engine/engine.h"
#include "platform/engine/locks.h"
#include "platform/engine/text_copy.h"
#include "platform/visa/visa.h"
#include "scpi/session_timeout.h"

uint32_t viData;

namespace zq::drv {

InstrRecord *m_instrTable[kTableSize];
std::uint32_t m_instrCount;
std::uint16_t m_curInstr;

std::uint32_t m_findList;
char m_instrDesc[256];
std::uint32_t m_findCount;
std::uint16_t m_manfId;
std::uint16_t m_modelCode;

namespace {

std::uint16_t m_otherVarDone;

// The open sessions (see noteSessionOpen): a handful, looked up on every command.
std::vector<std::uint32_t> m_openSessions;

// Source lines recorded with each result, as callers of the error stack know them.
constexpr int kLineInitialOtherVar = 127;
constexpr int kLineInitOpenRm = 1516;
constexpr int kLineInitOpen = 1530;
constexpr int kLineInitReset = 1646;
constexpr int kLineInitTimeout = 1658;
constexpr int kLineInitMemory = 1669;
constexpr int kLineInit = 1688;
constexpr int kLineCloseUnknown = 1727;
constexpr int kLineCloseEmptyTable = 1733;
constexpr int kLineClose = 1747;
constexpr int kLineClose2 = 1800;
constexpr int kLineCloseAllGuard = 1812;
constexpr int kLineCloseAllFailed = 1819;
constexpr int kLineIndexCloseGuard = 1873;
constexpr int kLineIndexClose = 1917;
constexpr int kLineOpenForwarderGuard = 1937;
constexpr int kLineOpenForwarder = 1942;
constexpr int kLineOpenGuard = 1963;
constexpr int kLineOpenTimeout = 2008;
constexpr int kLineOpen = 2029;
constexpr int kLineSelectForwarderGuard = 2049;
constexpr int kLineSelectForwarder = 2054;
constexpr int kLineSelectGuard = 2075;
constexpr int kLineSelect = 2087;
constexpr int kLineReset = 12083;

constexpr short kCmdReset = 181;
constexpr double kResetSettleSeconds = 7.0;
constexpr ViUInt32 kLineFeed = 10;

InstrRecord *entry(unsigned index) { return index < kTableSize ? m_instrTable[index] : nullptr; }

int lowestEmptyEntry() {
    for (int i = 0; i < kTableSize; ++i) {
        if (!m_instrTable[i]) return i;
    }
    return -1;
}

void releaseEntry(unsigned index) {
    delete m_instrTable[index];
    m_instrTable[index] = nullptr;
    if (m_instrCount > 0) --m_instrCount;
}

int entryOfHandle(unsigned long handle) {
    for (int i = 0; i < kTableSize; ++i) {
        if (m_instrTable[i] && m_instrTable[i]->handleSession == handle) return i;
    }
    return -1;
}

// The checks of the index functions, in order: an empty table, an index past
// the table, an empty entry. 0 when the entry holds a record.
long checkIndexedEntry(unsigned index) {
    if (m_instrCount == 0) return zq::kErrWorkAttr;
    if (index >= static_cast<unsigned>(kTableSize)) return zq::kErrTooLarge;
    if (!m_instrTable[index]) return zq::kErrNullPointer;
    return zq::kOk;
}

}  // namespace

const char kFailureTitle[] = "失败";

long openResourceManager(int line, std::uint32_t *rm) {
    {
        locks::SharedLock shared;
        if (viData != 0) {
            if (rm) *rm = viData;
            return zq::kOk;
        }
    }
    ViStatus status;
    {
        // One thread opens it; the others find it open.
        static std::mutex opening;
        std::lock_guard<std::mutex> lock(opening);
        {
            locks::SharedLock shared;
            if (viData != 0) {
                if (rm) *rm = viData;
                return zq::kOk;
            }
        }
        ViSession opened = 0;
        status = zqViOpenDefaultRM(&opened);
        if (status >= VI_SUCCESS) {
            locks::SharedLock shared;
            viData = opened;
            if (rm) *rm = opened;
            return zq::kOk;
        }
    }
    MessagePopup(kFailureTitle, "打开资源管理器失败!");
    return recordDrv(status, line);
}

void setLineFeedTermination(std::uint32_t session) {
    zqViSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    zqViSetAttribute(session, VI_ATTR_TERMCHAR, kLineFeed);
}

InstrRecord *currentRecord() { return entry(m_curInstr); }

bool noteSessionOpen(std::uint32_t session) {
    if (session == 0 || isOpenSession(session)) return true;
    try {
        m_openSessions.push_back(session);
    } catch (...) {
        return false;
    }
    return true;
}

void noteSessionClosed(std::uint32_t session) {
    zq::scpi::forgetSessionTimeout(session);
    m_openSessions.erase(std::remove(m_openSessions.begin(), m_openSessions.end(), session), m_openSessions.end());
}

bool isOpenSession(std::uint32_t session) {
    return session != 0 && std::find(m_openSessions.begin(), m_openSessions.end(), session) != m_openSessions.end();
}

long closeInstrumentSession(std::uint32_t session) {
    {
        locks::SharedLock shared;
        if (!isOpenSession(session)) return VI_SUCCESS;
    }
    locks::SessionLock sessionLock(session);
    const ViStatus status = zqViClose(session);
    locks::SharedLock shared;
    noteSessionClosed(session);
    return status;
}

std::uint32_t occupiedEntries() {
    return static_cast<std::uint32_t>(
        std::count_if(std::begin(m_instrTable), std::end(m_instrTable), [](const InstrRecord *r) { return r; }));
}

namespace {
// The send step below asks this table whether a handle is an open session.
zq::scpi::SessionState sessionState(unsigned long handle) {
    if (zq::scpi::isSessionHandle(handle) && isOpenSession(static_cast<std::uint32_t>(handle))) {
        return zq::scpi::SessionState::Open;
    }
    if (handle == 0 && m_openSessions.empty()) return zq::scpi::SessionState::NoneOpen;
    return zq::scpi::SessionState::NotOpen;
}

const bool m_sendGateInstalled = (zq::scpi::setSessionTest(sessionState), true);
}  // namespace

std::uint32_t currentSession() {
    const InstrRecord *record = currentRecord();
    return record ? record->session : 0;
}

}  // namespace zq::drv

using namespace zq::drv;
using zq::recordDrv;

namespace {

// Every forwarder of this file: -10017 recorded at guardLine while m_workAttr
// is 3, else what call gives for the current entry's session.
template <typename Call>
long forwarded(int guardLine, Call call) {
    std::uint32_t session;
    {
        zq::locks::SharedLock shared;
        if (workBlocked()) return recordDrv(zq::kErrWorkAttr, guardLine);
        session = currentSession();
    }
    return call(session);
}

}  // namespace

extern "C" {

ZQ_API long ZQ_STDCALL InitialOtherVar(unsigned short tmpInitMode) {
    zq::locks::SharedLock shared;
    const long result = zq::initialiseOnce(m_otherVarDone, tmpInitMode, [] {
        viData = 0;
        m_findList = 0;
        std::memset(m_instrDesc, 0, sizeof m_instrDesc);
        m_instrCount = 0;
        m_manfId = 0;
        m_modelCode = 0;
        m_curInstr = 0;
        // The sessions stay open, but the driver forgets them: only the
        // records' memory is given back, and no command goes to them any more.
        for (InstrRecord *&record : m_instrTable) {
            delete record;
            record = nullptr;
        }
        m_openSessions.clear();
        zq::scpi::forgetSessionTimeouts();
    });
    return recordDrv(result, kLineInitialOtherVar);
}

// The session is opened and configured outside the shared-state lock, so an
// instrument slow to connect holds no other caller; the table is changed under it.
ZQ_API long ZQ_CDECL ZQ5082_init(char *tmpRsrcName, unsigned short tmpIdQueryStat, unsigned short tmpResetIntrStat,
                                 unsigned long *tmpInstrHandle) {
    {
        zq::locks::SharedLock shared;
        long result = InitialErrorStack(&ErrorStatck, 0);
        if (result == zq::kOk) result = InitialOtherVar(0);
        if (result == zq::kOk) result = InitialDrvVar(0);
        if (result == zq::kOk) result = InitialScpiVar(0);
        if (result != zq::kOk) return recordDrv(result, kLineInit);

        if (m_instrCount > static_cast<std::uint32_t>(kTableSize) || lowestEmptyEntry() < 0) {
            return recordDrv(zq::kErrNoSource, kLineInit);
        }
        if (tmpIdQueryStat > 1 || tmpResetIntrStat > 1) return recordDrv(zq::kErrBadChoice, kLineInit);
        // Neither pointer may be used when null: refused before anything is opened.
        if (!tmpInstrHandle || !tmpRsrcName) return recordDrv(zq::kErrNullPointer, kLineInit);
    }

    std::uint32_t rm = 0;
    long result = openResourceManager(kLineInitOpenRm, &rm);
    if (result != zq::kOk) return result;

    ViSession session = 0;
    ViStatus status = zqViOpen(rm, tmpRsrcName, VI_NO_LOCK, 0, &session);
    if (status < VI_SUCCESS) {
        MessagePopup(kFailureTitle, "打开仪器时失败!");
        return recordDrv(status, kLineInitOpen);
    }
    setLineFeedTermination(session);

    if (tmpResetIntrStat == 1) {
        {
            zq::locks::SharedLock shared;
            result = InitialDrvVar(1);
            if (result == zq::kOk) result = InitialScpiVar(1);
        }
        if (result != zq::kOk) {
            zqViClose(session);
            return recordDrv(result, kLineInitReset);
        }
    }

    *tmpInstrHandle = session;
    status = zqViSetAttribute(session, VI_ATTR_TMO_VALUE, zq::scpi::sessionTimeoutMs());
    if (status != VI_SUCCESS) {
        zqViClose(session);
        return recordDrv(status, kLineInitTimeout);
    }

    InstrRecord *record = new (std::nothrow) InstrRecord();
    if (!record) {
        zqViClose(session);
        return recordDrv(zq::kErrMemory, kLineInitMemory);
    }
    record->session = session;
    record->handleSession = session;
    zq::copyText(record->rsrcName, sizeof record->rsrcName, tmpRsrcName);
    {
        zq::locks::SharedLock shared;
        // Another thread may have filled the table meanwhile.
        const int index = lowestEmptyEntry();
        if (index >= 0 && noteSessionOpen(session)) {
            m_instrTable[index] = record;
            ++m_instrCount;
            return recordDrv(zq::kOk, kLineInit);
        }
        result = index >= 0 ? zq::kErrMemory : zq::kErrNoSource;
    }
    delete record;
    zqViClose(session);
    return recordDrv(result, result == zq::kErrMemory ? kLineInitMemory : kLineInit);
}

ZQ_API long ZQ_STDCALL ZQ5082_close(unsigned long tmpInstrHandle) {
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return recordDrv(VI_ERROR_INV_OBJECT, kLineCloseUnknown);
    zq::locks::SessionLock sessionLock(tmpInstrHandle);
    {
        zq::locks::SharedLock shared;
        if (entryOfHandle(tmpInstrHandle) < 0) {
            // A session a re-open left behind in its record's place is in no
            // entry, but it is open and the caller's to close.
            if (!isOpenSession(static_cast<std::uint32_t>(tmpInstrHandle))) {
                return recordDrv(zq::kErrBadResult, kLineCloseUnknown);
            }
        } else if (m_instrCount == 0) {
            return recordDrv(zq::kErrNoSource, kLineCloseEmptyTable);
        }
    }
    const ViStatus status = zqViClose(static_cast<ViSession>(tmpInstrHandle));
    zq::locks::SharedLock shared;
    if (status == VI_SUCCESS) {
        const int index = entryOfHandle(tmpInstrHandle);
        if (index >= 0) releaseEntry(index);
        noteSessionClosed(static_cast<std::uint32_t>(tmpInstrHandle));
    }
    return recordDrv(status, kLineClose);
}

ZQ_API long ZQ_STDCALL ZQ5082_close2(unsigned short SetVxiInstrSelect) {
    std::uint32_t session = 0;
    {
        zq::locks::SharedLock shared;
        const InstrRecord *record = entry(SetVxiInstrSelect);  // an index past the table counts as an empty entry
        if (!record || record->handleSession == 0) return recordDrv(zq::kErrWorkAttr, kLineClose2);
        if (m_instrCount == 0) return recordDrv(zq::kErrNoSource, kLineClose2);
        session = record->handleSession;
    }
    zq::locks::SessionLock sessionLock(session);
    const long result = zqViClose(session);
    zq::locks::SharedLock shared;
    const InstrRecord *record = entry(SetVxiInstrSelect);
    if (result == VI_SUCCESS) {
        if (record && record->handleSession == session) releaseEntry(SetVxiInstrSelect);
        noteSessionClosed(session);
    }
    return recordDrv(result, kLineClose2);
}

ZQ_API long ZQ_STDCALL ZQ5082_SetVxiInstrClose(unsigned short SetVxiInstrSelect) {
    std::uint32_t session = 0;
    long result;
    {
        zq::locks::SharedLock shared;
        if (workBlocked()) return recordDrv(zq::kErrWorkAttr, kLineIndexCloseGuard);
        result = checkIndexedEntry(SetVxiInstrSelect);
        if (result != zq::kOk || m_instrTable[SetVxiInstrSelect]->session == 0) {
            return recordDrv(result, kLineIndexClose);
        }
        session = m_instrTable[SetVxiInstrSelect]->session;
    }
    {
        zq::locks::SessionLock sessionLock(session);
        result = zqViClose(session);
    }
    zq::locks::SharedLock shared;
    // Whatever the close gave, the driver is done with the session.
    noteSessionClosed(session);
    InstrRecord *record = entry(SetVxiInstrSelect);
    if (record && record->session == session) {
        record->session = 0;
        record->handleSession = 0;
        releaseEntry(SetVxiInstrSelect);
    }
    return recordDrv(result, kLineIndexClose);
}

// Closes entry 0, the instrument discovery enters first.
ZQ_API long CloseVxiInstrDrvBasic(void) {
    return forwarded(kLineCloseAllGuard, [](std::uint32_t) {
        const long result = ZQ5082_SetVxiInstrClose(0);
        if (result < 0) recordDrv(result, kLineCloseAllFailed);
        return result;
    });
}

// The entry is re-opened from its name outside the shared-state lock; the
// record takes the new session only if the entry still holds it afterwards.
ZQ_API long ZQ_STDCALL ZQ5082_SetVxiInstrOpen(unsigned long tmpInstrHandle, unsigned short SetVxiInstrSelect) {
    // The handle is not used, but one no session can have is refused as everywhere.
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return recordDrv(VI_ERROR_INV_OBJECT, kLineOpenGuard);
    InstrRecord *record = nullptr;
    char name[sizeof record->rsrcName];
    ViSession rm = 0;
    {
        zq::locks::SharedLock shared;
        if (workBlocked()) return recordDrv(zq::kErrWorkAttr, kLineOpenGuard);
        const long result = checkIndexedEntry(SetVxiInstrSelect);
        if (result != zq::kOk) return recordDrv(result, kLineOpen);
        m_curInstr = SetVxiInstrSelect;
        record = m_instrTable[SetVxiInstrSelect];
        std::memcpy(name, record->rsrcName, sizeof name);
        name[sizeof name - 1] = '\0';
        rm = viData;
    }
    ViSession session = 0;
    long result = zqViOpen(rm, name, VI_NO_LOCK, 0, &session);
    ViStatus timeout = VI_SUCCESS;
    if (result == VI_SUCCESS) {
        setLineFeedTermination(session);
        timeout = zqViSetAttribute(session, VI_ATTR_TMO_VALUE, zq::scpi::sessionTimeoutMs());
        // The failure to set the time-out is what the caller learns; the session is gone.
        if (timeout != VI_SUCCESS) zqViClose(session);
    }
    bool closeNew = false;
    {
        zq::locks::SharedLock shared;
        const bool opened = result == VI_SUCCESS && timeout == VI_SUCCESS;
        if (m_instrTable[SetVxiInstrSelect] == record) {
            if (opened && !noteSessionOpen(session)) {
                // No memory to note the new session: the entry keeps what it held.
                closeNew = true;
                result = zq::kErrMemory;
            } else {
                // A session the record held before stays open and usable.
                record->session = timeout == VI_SUCCESS ? session : 0;
                if (result == VI_SUCCESS) record->handleSession = session;
            }
        } else if (opened) {
            // The entry was closed meanwhile: the new session has no record to go into.
            closeNew = true;
            result = zq::kErrNullPointer;
        }
    }
    if (closeNew) zqViClose(session);
    if (timeout != VI_SUCCESS) return recordDrv(timeout, kLineOpenTimeout);
    return recordDrv(result, kLineOpen);
}

ZQ_API long SetVxiInstrOpenDrvBasic(unsigned short SetVxiInstrSelect) {
    return forwarded(kLineOpenForwarderGuard, [&](std::uint32_t session) {
        return recordDrv(ZQ5082_SetVxiInstrOpen(session, SetVxiInstrSelect), kLineOpenForwarder);
    });
}

ZQ_API long ZQ_STDCALL ZQ5082_SetVxiInstrSelect(unsigned long tmpInstrHandle, unsigned short SetVxiInstrSelect) {
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return recordDrv(VI_ERROR_INV_OBJECT, kLineSelectGuard);
    bool other;
    {
        zq::locks::SharedLock shared;
        if (workBlocked()) return recordDrv(zq::kErrWorkAttr, kLineSelectGuard);
        other = SetVxiInstrSelect != m_curInstr;
    }
    const long result = other ? SetVxiInstrOpenDrvBasic(SetVxiInstrSelect) : zq::kOk;
    return recordDrv(result, kLineSelect);
}

ZQ_API long SetVxiInstrSelectDrvBasic(unsigned short SetVxiInstrSelect) {
    return forwarded(kLineSelectForwarderGuard, [&](std::uint32_t session) {
        return recordDrv(ZQ5082_SetVxiInstrSelect(session, SetVxiInstrSelect), kLineSelectForwarder);
    });
}

ZQ_API long ZQ_STDCALL ZQ5082_reset(unsigned long tmpInstrHandle) {
    zq::locks::SessionLock sessionLock(tmpInstrHandle);
    long result = SetScpiCmd(tmpInstrHandle, kCmdReset, 0, 0);
    if (result == zq::kOk) {
        // The instrument needs this long to come back from its reset.
        Delay(kResetSettleSeconds);
        zq::locks::SharedLock shared;
        result = InitialErrorStack(&ErrorStatck, 1);
        if (result == zq::kOk) result = InitialDrvVar(1);
        if (result == zq::kOk) result = InitialScpiVar(1);
    }
    return recordDrv(result, kLineReset);
}

}  // extern "C"
