// Finding the generators on each bus and entering them in the instrument
// table: the VXI and USB searches walk every resource VISA finds, the GPIB and
// LAN searches probe one address. Each leaves entry 0 re-opened and current.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "ZQ5082drive.h"
#include "drv/instruments.h"
#include "drv/store.h"
#include "error/codes.h"
#include "platform/engine/engine.h"
#include "platform/engine/locks.h"
#include "platform/engine/text_copy.h"
#include "platform/visa/visa.h"

namespace zq::drv {
namespace {

// Source lines recorded with each result, as callers of the error stack know them.
constexpr int kLineVxiOpenRm = 533;
constexpr int kLineVxiFindFailed = 550;
constexpr int kLineVxiFindFailedAgain = 551;
constexpr int kLineVxiNoneFound = 563;
constexpr int kLineVxiMemory = 631;
constexpr int kLineVxiTimeout = 674;
constexpr int kLineVxi = 782;

constexpr int kLineUsbOpenRm = 994;
constexpr int kLineUsbFindFailed = 1011;
constexpr int kLineUsbFindFailedAgain = 1012;
constexpr int kLineUsbNoneFound = 1024;
constexpr int kLineUsbMemory = 1118;
constexpr int kLineUsbTimeout = 1130;
constexpr int kLineUsb = 1237;

constexpr int kLineGpibOpenRm = 816;
constexpr int kLineGpibOpen = 835;
constexpr int kLineGpibWrite = 844;
constexpr int kLineGpibRead = 858;
constexpr int kLineGpibNoFirstToken = 864;
constexpr int kLineGpibOtherMaker = 874;
constexpr int kLineGpibNoSecondToken = 885;
constexpr int kLineGpibOtherModel = 895;
constexpr int kLineGpibMemory = 905;
constexpr int kLineGpib = 959;

constexpr int kLineLanOpenRm = 1271;
constexpr int kLineLanOpen = 1290;
constexpr int kLineLanWrite = 1299;
constexpr int kLineLanRead = 1313;
constexpr int kLineLanNoFirstToken = 1319;
constexpr int kLineLanOtherMaker = 1329;
constexpr int kLineLanNoSecondToken = 1340;
constexpr int kLineLanOtherModel = 1350;
constexpr int kLineLanMemory = 1360;
constexpr int kLineLan = 1414;

// Walks fill entries 0 to 12; once the count reaches 13 it goes back to 12, so
// every later match replaces entry 12.
constexpr unsigned kWalkEntries = 13;

constexpr double kProbeSettleSeconds = 1.0;
constexpr double kUsbSettleSeconds = 0.1;

// GPIB, USB and VXI mark the end of a message themselves; over a raw socket
// only the line feed does, so the LAN probe sends one.
constexpr std::string_view kIdnQuery = "*IDN?";
constexpr std::string_view kIdnQueryLine = "*IDN?\n";
constexpr std::string_view kMakerToken = "\"DRAVEK";
constexpr std::string_view kModelToken = "ZQ5082K";

constexpr std::size_t kProbeNameSize = 100;
constexpr long kNotOurInstrument = -1;

const char kTextFindFailed[] = "查找仪器资源失败!";
const char kTextNoneOfThisType[] = "没有找到此类型的仪器!";
const char kTextOpenFailed[] = "打开仪器时失败!";
const char kTextManfIdFailed[] = "读取仪器厂家标志时失败!";
const char kTextModelCodeFailed[] = "读取仪器型号编码时失败!";
const char kTextSlotFailed[] = "读取仪器槽号时失败!";
const char kTextLaFailed[] = "读取仪器逻辑地址时失败!";
const char kTextCloseFailed[] = "关闭仪器时失败!";
const char kTextFindNextFailed[] = "查找下一个仪器时失败!";
const char kTextNoGenerator[] = "没有找到信号源!";

struct WalkBus {
    const char *expression;
    bool asksIdentity;  // USB: the identity reply first, then the ids
    ViUInt16 idMask;    // VXI ids live in the low 12 bits
    ViUInt16 manfId;
    ViUInt16 modelCode;
    bool readsSlot;     // VXI: slot and logical address go into the record
    int lineOpenRm, lineFindFailed, lineFindFailedAgain, lineNoneFound, lineMemory, lineTimeout, lineResult;
};

constexpr WalkBus kVxiBus = {"?*VXI[0-9]*::?*INSTR", false, 0x0FFF, 0xEE5, 0x282, true,
                             kLineVxiOpenRm, kLineVxiFindFailed, kLineVxiFindFailedAgain, kLineVxiNoneFound,
                             kLineVxiMemory, kLineVxiTimeout, kLineVxi};
constexpr WalkBus kUsbBus = {"USB?*", true, 0xFFFF, 0x8086, 0xA6CD, false,
                             kLineUsbOpenRm, kLineUsbFindFailed, kLineUsbFindFailedAgain, kLineUsbNoneFound,
                             kLineUsbMemory, kLineUsbTimeout, kLineUsb};

struct ProbeBus {
    std::string_view query;
    int lineOpenRm, lineOpen, lineWrite, lineRead;
    int lineNoFirstToken, lineOtherMaker, lineNoSecondToken, lineOtherModel, lineMemory, lineResult;
};

constexpr ProbeBus kGpibBus = {kIdnQuery, kLineGpibOpenRm, kLineGpibOpen, kLineGpibWrite, kLineGpibRead,
                               kLineGpibNoFirstToken, kLineGpibOtherMaker, kLineGpibNoSecondToken,
                               kLineGpibOtherModel, kLineGpibMemory, kLineGpib};
constexpr ProbeBus kLanBus = {kIdnQueryLine, kLineLanOpenRm, kLineLanOpen, kLineLanWrite, kLineLanRead,
                              kLineLanNoFirstToken, kLineLanOtherMaker, kLineLanNoSecondToken,
                              kLineLanOtherModel, kLineLanMemory, kLineLan};

enum class Identity { Ours, NoFirstToken, OtherMaker, NoSecondToken, OtherModel };

// The reply's first two comma-separated tokens against the maker and model,
// exactly and case-sensitively. The final line feed ends the message and is no
// part of it, so a bare line feed is an empty reply.
Identity identityOf(std::string_view reply) {
    if (!reply.empty() && reply.back() == '\n') reply.remove_suffix(1);
    if (reply.empty()) return Identity::NoFirstToken;
    const std::size_t comma = reply.find(',');
    if (reply.substr(0, comma) != kMakerToken) return Identity::OtherMaker;
    if (comma == std::string_view::npos) return Identity::NoSecondToken;
    const std::string_view rest = reply.substr(comma + 1);
    if (rest.substr(0, rest.find(',')) != kModelToken) return Identity::OtherModel;
    return Identity::Ours;
}

// The identity reply, read into the search's own buffer and then copied into
// ReplyBuf, leaving room for the NUL after it.
struct IdentityReply {
    char text[sizeof zq5082Str.ReplyBuf];
};

ViStatus readIdentity(ViSession session, IdentityReply *buf, std::string_view *reply) {
    ViUInt32 got = 0;
    const ViStatus status =
        zqViRead(session, reinterpret_cast<unsigned char *>(buf->text), sizeof buf->text - 1, &got);
    if (got > sizeof buf->text - 1) got = 0;
    buf->text[got] = '\0';
    {
        locks::SharedLock shared;
        std::memcpy(zq5082Str.ReplyBuf, buf->text, got + 1);
    }
    *reply = std::string_view(buf->text, got);
    return status;
}

// One search at a time: a search's find list and its entries are its own
// until it ends. Recursive, so a pop-up handler of this thread may search too.
std::recursive_mutex m_searching;

ViStatus writeText(ViSession session, std::string_view text) {
    ViUInt32 written = 0;
    return zqViWrite(session, reinterpret_cast<const unsigned char *>(text.data()),
                     static_cast<ViUInt32>(text.size()), &written);
}

// The start of every search: the table and the store initialised once, and the
// resource manager open. 0 or the status to return (recorded).
long commonStart(int lineOpenRm, std::uint32_t *rm) {
    InitialOtherVar(0);
    InitialDrvVar(0);
    return openResourceManager(lineOpenRm, rm);
}

// The record for entry `index`, cleared: the one it holds, or a new one entered
// there. Null when no memory is left; the entry is then as it was. Under the
// shared-state lock.
InstrRecord *clearedRecord(unsigned index) {
    InstrRecord *record = m_instrTable[index];
    if (!record) record = new (std::nothrow) InstrRecord();
    if (!record) return nullptr;
    *record = InstrRecord{};
    m_instrTable[index] = record;
    return record;
}

// The sessions a record held when a search writes over it: closed once the
// record holds the new instrument, so none stays open unreachable.
class Replaced {
public:
    Replaced() = default;
    explicit Replaced(const InstrRecord *record) {
        if (!record) return;
        m_sessions[0] = record->session;
        if (record->handleSession != record->session) m_sessions[1] = record->handleSession;
    }
    // Outside the shared-state lock.
    void close() {
        for (std::uint32_t s : m_sessions) {
            if (s != 0) closeInstrumentSession(s);
        }
    }

private:
    std::uint32_t m_sessions[2] = {};
};

// The find list is used up once the walk ends, whatever ended it.
class FindListCloser {
public:
    ~FindListCloser() {
        if (m_findList != 0) zqViClose(m_findList);
        m_findList = 0;
    }
};

enum class Step { Next, Failed, EndWalk, Return };

void setId(std::uint16_t *id, unsigned value) {
    locks::SharedLock shared;
    *id = static_cast<std::uint16_t>(value);
}

struct Walk {
    const WalkBus &bus;
    unsigned next = 0;   // the entry the next match goes into, held at 12
    unsigned reach = 0;  // the entries from 0 on the walk has filled
    long result = kOk;   // for Step::Return, recorded already

    Step finish(long code, int line) {
        result = recordDrv(code, line);
        return Step::Return;
    }

    // One resource, its session open and configured. A session that goes into
    // no record is closed before this returns.
    Step take(ViSession session) {
        if (bus.asksIdentity) {
            // A resource that does not answer as this generator ends the walk, silently.
            std::string_view reply;
            IdentityReply buf;
            if (writeText(session, kIdnQuery) != VI_SUCCESS) return endWalk(session);
            Delay(kUsbSettleSeconds);
            // Any success counts: with line-feed termination on, a whole reply
            // ends with VI_SUCCESS_TERM_CHAR as often as with VI_SUCCESS.
            if (readIdentity(session, &buf, &reply) < VI_SUCCESS) return endWalk(session);
            if (identityOf(reply) != Identity::Ours) return endWalk(session);
        }
        ViUInt16 manfId = 0;
        ViUInt16 modelCode = 0;
        if (zqViGetAttribute(session, VI_ATTR_MANF_ID, &manfId) < VI_SUCCESS) {
            return fail(session, kTextManfIdFailed);
        }
        setId(&m_manfId, manfId & bus.idMask);
        if (zqViGetAttribute(session, VI_ATTR_MODEL_CODE, &modelCode) < VI_SUCCESS) {
            return fail(session, kTextModelCodeFailed);
        }
        setId(&m_modelCode, modelCode & bus.idMask);
        if ((manfId & bus.idMask) != bus.manfId || (modelCode & bus.idMask) != bus.modelCode) {
            if (zqViClose(session) < VI_SUCCESS) {
                MessagePopup(kFailureTitle, kTextCloseFailed);
                return Step::Failed;
            }
            return Step::Next;
        }

        ViInt16 slot = 0;
        ViInt16 la = 0;
        if (bus.readsSlot) {
            if (zqViGetAttribute(session, VI_ATTR_SLOT, &slot) < VI_SUCCESS) return fail(session, kTextSlotFailed);
            // Without its logical address the search ends here, at the time-out step's line.
            const ViStatus status = zqViGetAttribute(session, VI_ATTR_VXI_LA, &la);
            if (status < VI_SUCCESS) {
                zqViClose(session);
                MessagePopup(kFailureTitle, kTextLaFailed);
                return finish(status, bus.lineTimeout);
            }
        }
        const ViStatus status = zqViSetAttribute(session, VI_ATTR_TMO_VALUE, kSessionTimeoutMs);
        if (status != VI_SUCCESS) {
            zqViClose(session);
            return finish(status, bus.lineTimeout);
        }
        return enter(session, static_cast<std::uint16_t>(slot), static_cast<std::uint16_t>(la));
    }

    // Enters the session in entry `next`. Writing over the entry reuses its
    // record and closes the sessions it held (an instrument opened before, or
    // this walk's earlier match in entry 12).
    Step enter(ViSession session, std::uint16_t slot, std::uint16_t la) {
        Replaced replaced;
        bool stored = false;
        {
            locks::SharedLock shared;
            const unsigned index = next;
            replaced = Replaced(m_instrTable[index]);
            InstrRecord *record = noteSessionOpen(session) ? clearedRecord(index) : nullptr;
            stored = record != nullptr;
            if (record) {
                record->session = session;
                record->handleSession = session;
                record->vxiSlot = slot;
                record->vxiLa = la;
                zq::copyText(record->rsrcName, sizeof record->rsrcName, m_instrDesc, Cut::AnyByte, Rest::Zeros);
                m_curInstr = static_cast<std::uint16_t>(index);
                if (index + 1 > reach) reach = index + 1;
                if (++next >= kWalkEntries) next = kWalkEntries - 1;
                // The entries in use, counted as the walk counts its own: once
                // it filled entry 12 the count is held one below.
                m_instrCount = occupiedEntries() - (reach - next);
            } else {
                noteSessionClosed(session);
                replaced = Replaced();
            }
        }
        if (!stored) {
            zqViClose(session);
            return finish(kErrMemory, bus.lineMemory);
        }
        replaced.close();
        return Step::Next;
    }

    Step fail(ViSession session, const char *text) {
        MessagePopup(kFailureTitle, text);
        zqViClose(session);
        return Step::Failed;
    }

    Step endWalk(ViSession session) {
        zqViClose(session);
        return Step::EndWalk;
    }
};

long walk(const WalkBus &bus) {
    std::lock_guard<std::recursive_mutex> searching(m_searching);
    std::uint32_t rm = 0;
    long result = commonStart(bus.lineOpenRm, &rm);
    if (result != kOk) return result;

    ViStatus status = zqViFindRsrc(rm, bus.expression, &m_findList, &m_findCount, m_instrDesc);
    if (status < VI_SUCCESS) {
        MessagePopup(kFailureTitle, kTextFindFailed);
        recordDrv(status, bus.lineFindFailed);
        return recordDrv(status, bus.lineFindFailedAgain);
    }
    FindListCloser closeFindList;
    if (m_findCount == 0) {
        // A search that found nothing never reports success.
        MessagePopup(kFailureTitle, kTextNoneOfThisType);
        return recordDrv(kErrBadResult, bus.lineNoneFound);
    }

    Walk state{bus};
    std::uint32_t remaining = m_findCount;
    bool failed = false;
    while (remaining > 0 && !failed) {
        ViSession session = VI_NULL;
        status = zqViOpen(rm, m_instrDesc, VI_NO_LOCK, 0, &session);
        if (status < VI_SUCCESS) {
            MessagePopup(kFailureTitle, kTextOpenFailed);
            failed = true;
        } else {
            setLineFeedTermination(session);
            zqViSetAttribute(session, VI_ATTR_TMO_VALUE, kSessionTimeoutMs);
            const Step step = state.take(session);
            if (step == Step::Return) return state.result;
            if (step == Step::EndWalk) break;
            failed = step == Step::Failed;
        }
        if (remaining > 1 && zqViFindNext(m_findList, m_instrDesc) < VI_SUCCESS) {
            MessagePopup(kFailureTitle, kTextFindNextFailed);
            failed = true;
        }
        --remaining;
    }

    // A failure inside the walk shows only through what was entered before it.
    ViSession searchSession = VI_NULL;
    bool entered;
    {
        locks::SharedLock shared;
        entered = state.reach != 0 && m_instrTable[0] != nullptr;
        if (entered) {
            searchSession = m_instrTable[0]->session;
            m_curInstr = 0;
        }
    }
    if (!entered) {
        MessagePopup(kFailureTitle, kTextNoGenerator);
        result = kErrBadResult;
    } else {
        result = SetVxiInstrOpenDrvBasic(0);
        // The re-open leaves the walk's session of entry 0 behind, unless it failed before replacing it.
        bool left;
        {
            locks::SharedLock shared;
            const InstrRecord *first = m_instrTable[0];
            left = !first || (first->session != searchSession && first->handleSession != searchSession);
        }
        if (left) closeInstrumentSession(searchSession);
    }
    return recordDrv(result, bus.lineResult);
}

long probe(const ProbeBus &bus, const char *name) {
    std::lock_guard<std::recursive_mutex> searching(m_searching);
    std::uint32_t rm = 0;
    long result = commonStart(bus.lineOpenRm, &rm);
    if (result != kOk) return result;

    ViSession session = VI_NULL;
    ViStatus status = zqViOpen(rm, name, VI_NO_LOCK, 0, &session);
    if (status < VI_SUCCESS) {
        MessagePopup(kFailureTitle, kTextOpenFailed);
        return recordDrv(status, bus.lineOpen);
    }
    // Input already waiting (a greeting, a late line) is not the reply.
    zqViFlush(session, VI_READ_BUF_DISCARD | VI_IO_IN_BUF_DISCARD);
    zqViSetAttribute(session, VI_ATTR_TMO_VALUE, kSessionTimeoutMs);

    status = writeText(session, bus.query);
    if (status != VI_SUCCESS) {
        zqViClose(session);
        return recordDrv(status, bus.lineWrite);
    }
    Delay(kProbeSettleSeconds);
    setLineFeedTermination(session);
    zqViSetAttribute(session, VI_ATTR_TMO_VALUE, kSessionTimeoutMs);

    std::string_view reply;
    IdentityReply buf;
    status = readIdentity(session, &buf, &reply);
    if (status < VI_SUCCESS) {
        zqViClose(session);
        return recordDrv(status, bus.lineRead);
    }
    int line = 0;
    switch (identityOf(reply)) {
    case Identity::Ours: break;
    case Identity::NoFirstToken: line = bus.lineNoFirstToken; break;
    case Identity::OtherMaker: line = bus.lineOtherMaker; break;
    case Identity::NoSecondToken: line = bus.lineNoSecondToken; break;
    case Identity::OtherModel: line = bus.lineOtherModel; break;
    }
    if (line != 0) {
        zqViClose(session);
        // Nothing answered at all: no pop-up.
        if (line != bus.lineNoFirstToken) MessagePopup(kFailureTitle, kTextNoGenerator);
        return recordDrv(kNotOurInstrument, line);
    }

    bool stored;
    Replaced replaced;
    {
        locks::SharedLock shared;
        replaced = Replaced(m_instrTable[0]);
        InstrRecord *record = clearedRecord(0);
        stored = record != nullptr;
        if (!stored) replaced = Replaced();
        if (stored) {
            // The instrument is opened again from its name, as any entry is re-opened.
            zq::copyText(record->rsrcName, sizeof record->rsrcName, name, Cut::AnyByte, Rest::Zeros);
            m_instrCount = occupiedEntries();
            m_curInstr = 0;
        }
    }
    zqViClose(session);
    if (!stored) return recordDrv(kErrMemory, bus.lineMemory);
    replaced.close();
    return recordDrv(SetVxiInstrOpenDrvBasic(0), bus.lineResult);
}

}  // namespace
}  // namespace zq::drv

using namespace zq::drv;

extern "C" {

ZQ_API long ZQ_STDCALL SearchSignalGen(void) { return walk(kVxiBus); }

ZQ_API long ZQ_STDCALL SearchSignalGenUsb(void) { return walk(kUsbBus); }

ZQ_API long ZQ_STDCALL SearchSignalGenGpib(int tmpGpibId, int tmpGpibAddr) {
    char name[kProbeNameSize];
    std::snprintf(name, sizeof name, "GPIB%d::%d::INSTR", tmpGpibId, tmpGpibAddr);  // always fits
    return probe(kGpibBus, name);
}

ZQ_API long ZQ_STDCALL SearchSignalGenTcp(char *tmpIp, int tmpChannel) {
    char name[kProbeNameSize];
    // A host text that leaves no room in the name is refused before anything is opened.
    const int length = tmpIp ? std::snprintf(name, sizeof name, "TCPIP0::%s::%d::SOCKET", tmpIp, tmpChannel) : -1;
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof name) {
        return zq::recordDrv(zq::kErrNullPointer, kLineLan);
    }
    return probe(kLanBus, name);
}

}  // extern "C"
