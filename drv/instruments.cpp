// Opening, selecting, resetting and closing instruments; the instrument table.
#include "drv/instruments.h"

#include <cstring>
#include <new>

#include "error/codes.h"
#include "platform/engine/engine.h"
#include "platform/visa/visa.h"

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

long openResourceManager(int line) {
    if (viData != 0) return zq::kOk;
    ViSession rm = 0;
    const ViStatus status = zqViOpenDefaultRM(&rm);
    if (status < VI_SUCCESS) {
        MessagePopup(kFailureTitle, "打开资源管理器失败!");
        return recordDrv(status, line);
    }
    viData = rm;
    return zq::kOk;
}

void setLineFeedTermination(std::uint32_t session) {
    zqViSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE);
    zqViSetAttribute(session, VI_ATTR_TERMCHAR, kLineFeed);
}

InstrRecord *currentRecord() { return entry(m_curInstr); }

namespace {
// The send step below asks this table whether an instrument is current.
const bool m_sendGateInstalled =
    (zq::scpi::setCurrentInstrumentTest([] { return currentRecord() != nullptr; }), true);
}  // namespace

std::uint32_t currentSession() {
    const InstrRecord *record = currentRecord();
    return record ? record->session : 0;
}

}  // namespace zq::drv

using namespace zq::drv;
using zq::recordDrv;

extern "C" {

ZQ_API long ZQ_STDCALL InitialOtherVar(unsigned short tmpInitMode) {
    long result = zq::kOk;
    if (tmpInitMode == 1) {
        m_otherVarDone = 0;
    } else if (tmpInitMode != 0) {
        result = zq::kErrBadChoice;
    }
    if (result == zq::kOk && m_otherVarDone == 0) {
        m_otherVarDone = 1;
        viData = 0;
        m_findList = 0;
        std::memset(m_instrDesc, 0, sizeof m_instrDesc);
        m_instrCount = 0;
        m_manfId = 0;
        m_modelCode = 0;
        m_curInstr = 0;
        // The sessions stay open; only the records' memory is given back.
        for (InstrRecord *&record : m_instrTable) {
            delete record;
            record = nullptr;
        }
    }
    return recordDrv(result, kLineInitialOtherVar);
}

ZQ_API long ZQ_CDECL ZQ5082_init(char *tmpRsrcName, unsigned short tmpIdQueryStat, unsigned short tmpResetIntrStat,
                                 unsigned long *tmpInstrHandle) {
    long result = InitialErrorStack(&ErrorStatck, 0);
    if (result == zq::kOk) result = InitialOtherVar(0);
    if (result == zq::kOk) result = InitialDrvVar(0);
    if (result == zq::kOk) result = InitialScpiVar(0);
    if (result != zq::kOk) return recordDrv(result, kLineInit);

    const int index = lowestEmptyEntry();
    if (m_instrCount > static_cast<std::uint32_t>(kTableSize) || index < 0) {
        return recordDrv(zq::kErrNoSource, kLineInit);
    }
    if (tmpIdQueryStat > 1 || tmpResetIntrStat > 1) return recordDrv(zq::kErrBadChoice, kLineInit);
    // Neither pointer may be used when null: refused before anything is opened.
    if (!tmpInstrHandle || !tmpRsrcName) return recordDrv(zq::kErrNullPointer, kLineInit);

    result = openResourceManager(kLineInitOpenRm);
    if (result != zq::kOk) return result;

    ViSession session = 0;
    ViStatus status = zqViOpen(viData, tmpRsrcName, VI_NO_LOCK, 0, &session);
    if (status < VI_SUCCESS) {
        MessagePopup(kFailureTitle, "打开仪器时失败!");
        return recordDrv(status, kLineInitOpen);
    }
    setLineFeedTermination(session);

    if (tmpResetIntrStat == 1) {
        result = InitialDrvVar(1);
        if (result == zq::kOk) result = InitialScpiVar(1);
        if (result != zq::kOk) {
            zqViClose(session);
            return recordDrv(result, kLineInitReset);
        }
    }

    *tmpInstrHandle = session;
    status = zqViSetAttribute(session, VI_ATTR_TMO_VALUE, kSessionTimeoutMs);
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
    std::strncpy(record->rsrcName, tmpRsrcName, sizeof record->rsrcName - 1);
    m_instrTable[index] = record;
    ++m_instrCount;
    return recordDrv(zq::kOk, kLineInit);
}

ZQ_API long ZQ_STDCALL ZQ5082_close(unsigned long tmpInstrHandle) {
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return recordDrv(VI_ERROR_INV_OBJECT, kLineCloseUnknown);
    int index = -1;
    for (int i = 0; i < kTableSize; ++i) {
        if (m_instrTable[i] && m_instrTable[i]->handleSession == tmpInstrHandle) {
            index = i;
            break;
        }
    }
    if (index < 0) return recordDrv(zq::kErrBadResult, kLineCloseUnknown);
    if (m_instrCount == 0) return recordDrv(zq::kErrNoSource, kLineCloseEmptyTable);
    const ViStatus status = zqViClose(static_cast<ViSession>(tmpInstrHandle));
    if (status == VI_SUCCESS) releaseEntry(index);
    return recordDrv(status, kLineClose);
}

ZQ_API long ZQ_STDCALL ZQ5082_close2(unsigned short SetVxiInstrSelect) {
    long result;
    InstrRecord *record = entry(SetVxiInstrSelect);  // an index past the table counts as an empty entry
    if (!record || record->handleSession == 0) {
        result = zq::kErrWorkAttr;
    } else if (m_instrCount == 0) {
        result = zq::kErrNoSource;
    } else {
        result = zqViClose(record->handleSession);
        if (result == VI_SUCCESS) releaseEntry(SetVxiInstrSelect);
    }
    return recordDrv(result, kLineClose2);
}

ZQ_API long ZQ_STDCALL ZQ5082_SetVxiInstrClose(unsigned short SetVxiInstrSelect) {
    if (workBlocked()) return recordDrv(zq::kErrWorkAttr, kLineIndexCloseGuard);
    long result = checkIndexedEntry(SetVxiInstrSelect);
    if (result == zq::kOk && m_instrTable[SetVxiInstrSelect]->session != 0) {
        InstrRecord *record = m_instrTable[SetVxiInstrSelect];
        result = zqViClose(record->session);
        record->session = 0;
        record->handleSession = 0;
        releaseEntry(SetVxiInstrSelect);
    }
    return recordDrv(result, kLineIndexClose);
}

// Closes entry 0, the instrument discovery enters first.
ZQ_API long CloseVxiInstrDrvBasic(void) {
    if (workBlocked()) return recordDrv(zq::kErrWorkAttr, kLineCloseAllGuard);
    const long result = ZQ5082_SetVxiInstrClose(0);
    if (result < 0) recordDrv(result, kLineCloseAllFailed);
    return result;
}

ZQ_API long ZQ_STDCALL ZQ5082_SetVxiInstrOpen(unsigned long tmpInstrHandle, unsigned short SetVxiInstrSelect) {
    // The handle is not used, but one no session can have is refused as everywhere.
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return recordDrv(VI_ERROR_INV_OBJECT, kLineOpenGuard);
    if (workBlocked()) return recordDrv(zq::kErrWorkAttr, kLineOpenGuard);
    long result = checkIndexedEntry(SetVxiInstrSelect);
    if (result == zq::kOk) {
        m_curInstr = SetVxiInstrSelect;
        InstrRecord *record = m_instrTable[SetVxiInstrSelect];
        ViSession session = 0;
        result = zqViOpen(viData, record->rsrcName, VI_NO_LOCK, 0, &session);
        record->session = session;
        if (result == VI_SUCCESS) {
            setLineFeedTermination(session);
            record->handleSession = session;
            const ViStatus status = zqViSetAttribute(session, VI_ATTR_TMO_VALUE, kSessionTimeoutMs);
            if (status != VI_SUCCESS) {
                // The failure to set the time-out is what the caller learns; the session is gone.
                zqViClose(session);
                record->session = 0;
                return recordDrv(status, kLineOpenTimeout);
            }
        }
    }
    return recordDrv(result, kLineOpen);
}

ZQ_API long SetVxiInstrOpenDrvBasic(unsigned short SetVxiInstrSelect) {
    if (workBlocked()) return recordDrv(zq::kErrWorkAttr, kLineOpenForwarderGuard);
    return recordDrv(ZQ5082_SetVxiInstrOpen(currentSession(), SetVxiInstrSelect), kLineOpenForwarder);
}

ZQ_API long ZQ_STDCALL ZQ5082_SetVxiInstrSelect(unsigned long tmpInstrHandle, unsigned short SetVxiInstrSelect) {
    if (!zq::scpi::isSessionHandle(tmpInstrHandle)) return recordDrv(VI_ERROR_INV_OBJECT, kLineSelectGuard);
    if (workBlocked()) return recordDrv(zq::kErrWorkAttr, kLineSelectGuard);
    const long result = SetVxiInstrSelect != m_curInstr ? SetVxiInstrOpenDrvBasic(SetVxiInstrSelect) : zq::kOk;
    return recordDrv(result, kLineSelect);
}

ZQ_API long SetVxiInstrSelectDrvBasic(unsigned short SetVxiInstrSelect) {
    if (workBlocked()) return recordDrv(zq::kErrWorkAttr, kLineSelectForwarderGuard);
    return recordDrv(ZQ5082_SetVxiInstrSelect(currentSession(), SetVxiInstrSelect), kLineSelectForwarder);
}

ZQ_API long ZQ_STDCALL ZQ5082_reset(unsigned long tmpInstrHandle) {
    long result = SetScpiCmd(tmpInstrHandle, kCmdReset, 0, 0);
    if (result == zq::kOk) {
        // The instrument needs this long to come back from its reset.
        Delay(kResetSettleSeconds);
        result = InitialErrorStack(&ErrorStatck, 1);
        if (result == zq::kOk) result = InitialDrvVar(1);
        if (result == zq::kOk) result = InitialScpiVar(1);
    }
    return recordDrv(result, kLineReset);
}

}  // extern "C"
