// The instrument's setup: every setting the init file carries read from the
// instrument into the store, or sent from the store to the instrument, through
// the command functions the rows of drv/settings_order.def name.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/instruments.h"
#include "drv/settings_table.h"
#include "error/codes.h"
#include "platform/engine/locks.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/visa.h"
#include "scpi/transmit.h"

namespace zq::settings {
namespace {

using registry::Kind;
using Handle = unsigned long;

template <typename Fn>
Fn api(const registry::Entry &e) {
    return reinterpret_cast<Fn>(e.api);
}

template <typename T>
long query(const registry::Entry &e, Handle h) {
    T out{};
    return api<long(ZQ_STDCALL *)(Handle, T *)>(e)(h, &out);
}

// A list query fills only the points the instrument has; the rest of the list
// becomes NaN, so the store (and a file saved from it) tells where the list
// ends. A failed query leaves the list as it was.
long queryList(const Row &r, Handle h) {
    std::vector<double> out(ZQ5082_LIST_POINTS, std::numeric_limits<double>::quiet_NaN());
    const long result = api<long(ZQ_STDCALL *)(Handle, double *)>(*r.query)(h, out.data());
    if (result == kOk) {
        // The store changes under the shared lock, whole, as other calls see it.
        locks::SharedLock shared;
        std::copy(out.begin(), out.end(), static_cast<double *>(r.slot));
    }
    return result;
}

long read(const Row &r, Handle h) {
    const registry::Entry &e = *r.query;
    switch (e.kind) {
    case Kind::QurReal: return query<double>(e, h);
    case Kind::QurInt:
    case Kind::QurPlainInt: return query<long>(e, h);
    case Kind::QurPlainShort:
    case Kind::QurSlotShort: return query<short>(e, h);
    case Kind::QurU16:
    case Kind::QurBool:
    case Kind::QurEnum:
    case Kind::QurNumber: return query<unsigned short>(e, h);
    case Kind::QurList: return queryList(r, h);
    default: return kErrBadChoice;  // a row naming a query of another kind; the table test refuses it
    }
}

const Row *listRow(const scpi::CmdId id) {
    const scpi::Command &c = scpi::kCommands[scpi::idOf(id)];
    for (const Row &r : rows()) {
        if (r.isList() && static_cast<const char *>(r.slot) ==
                              reinterpret_cast<const char *>(&zq5082Number) + c.operands[0].offset)
            return &r;
    }
    return nullptr;
}

// The three lists go out together, as many points as the first holds. A list
// the instrument did not have (no points) is not sent; lists of different
// lengths cannot be sent as one.
long applyLists(const registry::Entry &e, Handle h) {
    const Row *lists[3] = {};
    for (int k = 0; k < 3; ++k) {
        lists[k] = k < e.idCount ? listRow(e.ids[k]) : nullptr;
        if (!lists[k]) return kErrBadChoice;
    }
    const double *freq = static_cast<const double *>(lists[0]->slot);
    const std::size_t n = listPoints(freq);
    if (n == 0) return kOk;
    for (const Row *r : lists) {
        if (listPoints(*r) < n) return kErrBadResult;
    }
    if (n < 2) return kErrTooSmall;
    using Fn = long(ZQ_STDCALL *)(Handle, double *, double *, double *, long);
    const long result = api<Fn>(e)(h, static_cast<double *>(lists[0]->slot), static_cast<double *>(lists[1]->slot),
                                   static_cast<double *>(lists[2]->slot), static_cast<long>(n));
    // The set function refuses a point that is no number; the session's cause
    // says which one, as a file names it (from 0).
    if (result == kErrBadChoice && h != 0) {
        for (const Row *r : lists) {
            const double *points = static_cast<const double *>(r->slot);
            for (std::size_t i = 0; i < n; ++i) {
                if (std::isfinite(points[i])) continue;
                visa::setSessionCause(static_cast<ViSession>(h),
                                      std::string("the list sweep was not sent: ") + r->name + "[" +
                                          std::to_string(i) + "] is " + formatted(points[i], r->decimals) +
                                          ", and a list point must be a finite number");
                return result;
            }
        }
    }
    return result;
}

long apply(const Row &r, Handle h) {
    const registry::Entry &e = *r.set;
    const double v = valueOf(r);
    switch (e.kind) {
    case Kind::SetReal: return api<long(ZQ_STDCALL *)(Handle, double)>(e)(h, v);
    case Kind::SetInt: return api<long(ZQ_STDCALL *)(Handle, long)>(e)(h, static_cast<long>(v));
    case Kind::SetPlain:
        return api<long(ZQ_STDCALL *)(Handle, short)>(e)(
            h, static_cast<short>(static_cast<std::uint16_t>(*static_cast<const std::int32_t *>(r.slot) & 0xffff)));
    case Kind::SetU16:
    case Kind::SetBool:
    case Kind::SetEnum:
        return api<long(ZQ_STDCALL *)(Handle, unsigned short)>(e)(h, *static_cast<const std::uint16_t *>(r.slot));
    case Kind::SetLists: return applyLists(e, h);
    default: return kErrBadChoice;  // a row naming a set function of another kind; the table test refuses it
    }
}

// Runs step over the rows it applies to, past failures: the first failure is
// the result, their number goes to *failed.
template <typename Step>
long eachRow(Handle h, long *failed, Step step, int line) {
    if (failed) *failed = 0;
    if (!scpi::isSessionHandle(h)) return recordDrv(VI_ERROR_INV_OBJECT, line);
    if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
    long first = kOk;
    long count = 0;
    for (const Row &r : rows()) {
        long result = kOk;
        if (!step(r, &result)) continue;
        if (result != kOk) {
            ++count;
            if (first == kOk) first = result;
        }
    }
    if (failed) *failed = count;
    return recordDrv(first, line);
}

}  // namespace
}  // namespace zq::settings

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_ReadSettings(unsigned long tmpInstrHandle, long *tmpFailed) {
    return zq::settings::eachRow(
        tmpInstrHandle, tmpFailed,
        [&](const zq::settings::Row &r, long *result) {
            if (!r.query) return false;
            *result = zq::settings::read(r, tmpInstrHandle);
            return true;
        },
        __LINE__);
}

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_ApplySettings(unsigned long tmpInstrHandle, long *tmpFailed) {
    const zq::registry::Entry *listsSent = nullptr;
    return zq::settings::eachRow(
        tmpInstrHandle, tmpFailed,
        [&](const zq::settings::Row &r, long *result) {
            if (!r.set) return false;
            // The lists share one set function, sent at the first of their rows.
            if (r.set->kind == zq::registry::Kind::SetLists) {
                if (listsSent == r.set) return false;
                listsSent = r.set;
            }
            *result = zq::settings::apply(r, tmpInstrHandle);
            if (*result != zq::kOk && r.set->kind == zq::registry::Kind::SetLists) {
                zq::recordDrv(*result, __LINE__);  // the list's own refusal, before it is counted
            }
            return true;
        },
        __LINE__);
}
