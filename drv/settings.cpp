// The instrument's setup: every setting the init file carries read from the
// instrument into the store, or sent from the store to the instrument, through
// the command functions the rows of drv/settings_order.def name. Both go in
// a few compound messages (IEEE 488.2: units joined by ';'), not one round
// trip per setting; what is stored is what one query per setting would store.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/command.h"
#include "drv/instruments.h"
#include "drv/settings.h"
#include "drv/settings_table.h"
#include "error/codes.h"
#include "error/fixed_sites.h"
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

// ---- A few compound messages -------------------------------------------------

std::atomic<Form> g_form{Form::Joined};

// A unit of a compound message as the command functions build it: without
// its line feed and the ';' that ends it, rooted (a unit without ':' would
// continue the path of the one before it in the same message).
std::string unitOf(const char *text, std::size_t count) {
    std::string unit(text, count);
    while (!unit.empty() && (unit.back() == '\n' || unit.back() == '\r' || unit.back() == ';' || unit.back() == ' '))
        unit.pop_back();
    if (!unit.empty() && unit[0] != ':' && unit[0] != '*') unit.insert(0, 1, ':');
    return unit;
}

// The fields of a compound reply: split at each ';' outside a quoted string
// (a string may hold ';' and ','; a list's points are one field, commas and all).
std::vector<std::string> fieldsOf(const std::string &reply) {
    std::vector<std::string> out(1);
    char quote = 0;
    for (char c : reply) {
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote closes and opens again
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

// Joins units into messages of at most kMessageBytes, in order; a unit too
// long for any message gets one of its own.
template <typename Each>
void packed(const std::vector<std::string> &units, Each each) {
    std::size_t from = 0;
    while (from < units.size()) {
        std::size_t size = units[from].size() + 1;
        std::size_t to = from + 1;
        while (to < units.size() && size + 1 + units[to].size() <= kMessageBytes) size += 1 + units[to++].size();
        each(from, to);
        from = to;
    }
}

long sendMessage(Handle h, const std::string &message, bool query) {
    return scpi::SendScpiCmd(h, message.data(), static_cast<unsigned long>(message.size()), query);
}

// Takes the errors a compound query left in the instrument's queue (the
// oldest `count`, stopping at an empty queue), as its units are asked again one
// at a time and queue their own.
void takeQueuedErrors(Handle h, std::size_t count) {
    static const std::string query = ":SYSTem:ERRor?\n";
    for (std::size_t i = 0; i < count; ++i) {
        if (sendMessage(h, query, true) != kOk) return;
        scpi::Reply reply;
        if (scpi::readReply(h, &reply) < 0) return;
        int code = 0;
        if (!cmd::scanInt(reply.text, &code) || code == 0) return;
    }
}

// A query of the settings handed its field of the compound reply: the query
// function builds, "sends" and "reads" as it always does, and scans the field
// with its own conversions.
class Fields final : public scpi::Diversion {
public:
    void arm(const std::string *unit, const std::string *field) {
        m_unit = unit;
        m_field = field;
        m_taken = false;
    }
    bool take(unsigned long, const char *text, std::size_t count, bool query) override {
        if (!query || !m_unit || unitOf(text, count) != *m_unit) return false;
        m_unit = nullptr;
        m_taken = true;
        return true;
    }
    bool give(unsigned long, std::string *reply) override {
        if (!m_taken) return false;
        m_taken = false;
        *reply = *m_field;
        return true;
    }

private:
    const std::string *m_unit = nullptr;
    const std::string *m_field = nullptr;
    bool m_taken = false;
};

// The diversion set for this thread while it lives.
class Diverted {
public:
    explicit Diverted(scpi::Diversion *d) : m_previous(scpi::divert(d)) {}
    ~Diverted() { scpi::divert(m_previous); }
    Diverted(const Diverted &) = delete;
    Diverted &operator=(const Diverted &) = delete;

private:
    scpi::Diversion *m_previous;
};

// The query a row reads with as the instrument gets it; false for one that
// is not a single query of the catalogue (it is then read on its own).
bool queryUnit(const Row &r, Handle h, std::string *unit) {
    if (!r.query || r.query->idCount != 1) return false;
    scpi::Prepared command;
    {
        locks::SharedLock shared;
        if (scpi::prepareCommand(h, scpi::idOf(r.query->ids[0]), &command) != kOk) return false;
    }
    if (!command.query || !command.write) return false;
    *unit = unitOf(command.data(), command.size());
    return !unit->empty();
}

bool sessionWritten(Handle h) {
    locks::SharedLock shared;
    return scpi::decideWrite(h, false).write;
}

// Every row read in compound messages: each message's reply split into its
// fields, one per query, each handed to the row's own query function. A reply
// short of fields (a query the instrument did not answer, which queued an
// error instead) or one that did not come: that message's queries are asked
// again one at a time, as the one-at-a-time form asks them, after the errors
// the compound message queued were taken.
void readJoined(const std::vector<const Row *> &rows, Handle h, std::vector<long> *results) {
    std::vector<std::string> units;
    std::vector<std::size_t> at;  // the row of each unit
    std::vector<bool> single(rows.size(), false);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::string unit;
        if (queryUnit(*rows[k], h, &unit)) {
            units.push_back(unit);
            at.push_back(k);
        } else {
            single[k] = true;
        }
    }
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (single[k]) (*results)[k] = read(*rows[k], h);
    }
    Fields fields;
    packed(units, [&](std::size_t from, std::size_t to) {
        std::string message;
        for (std::size_t u = from; u < to; ++u) message += (u > from ? ";" : "") + units[u];
        message += '\n';
        std::string whole;
        bool answered = sendMessage(h, message, true) == kOk;
        if (answered) {
            scpi::Reply reply;
            answered = scpi::readReply(h, &reply, &whole) >= 0;
        }
        const std::vector<std::string> got = answered ? fieldsOf(whole) : std::vector<std::string>();
        if (got.size() == to - from) {
            for (std::size_t u = from; u < to; ++u) {
                fields.arm(&units[u], &got[u - from]);
                const Diverted diverted(&fields);
                (*results)[at[u]] = read(*rows[at[u]], h);
            }
            return;
        }
        if (answered && got.size() < to - from) takeQueuedErrors(h, to - from - got.size());
        for (std::size_t u = from; u < to; ++u) (*results)[at[u]] = read(*rows[at[u]], h);
    });
}

// The commands of an apply gathered as the set functions send them and
// joined into messages; a query among them (or a text too long for a
// message) first sends what was gathered, then goes as it is.
class Gathered final : public scpi::Diversion {
public:
    Gathered(Handle h, std::vector<long> *results) : m_handle(h), m_results(results) {}
    void at(std::size_t row) { m_row = row; }
    bool take(unsigned long, const char *text, std::size_t count, bool query) override {
        const std::string unit = unitOf(text, count);
        if (query || unit.empty() || unit.size() + 1 > kMessageBytes) {
            flush();
            return false;
        }
        if (!m_message.empty() && m_message.size() + 1 + unit.size() + 1 > kMessageBytes) flush();
        if (!m_message.empty()) m_message += ';';
        m_message += unit;
        if (m_rows.empty() || m_rows.back() != m_row) m_rows.push_back(m_row);
        return true;
    }
    bool give(unsigned long, std::string *) override { return false; }
    // Sends what was gathered; a message not sent fails each setting in it.
    void flush() {
        if (m_message.empty()) return;
        m_message += '\n';
        long sent;
        {
            const Diverted off(nullptr);
            sent = sendMessage(m_handle, m_message, false);
        }
        if (sent != kOk) {
            recordDrv(sent, sites::kLineApplySettingsMessage);
            for (std::size_t k : m_rows) {
                if ((*m_results)[k] == kOk) (*m_results)[k] = sent;
            }
        }
        m_message.clear();
        m_rows.clear();
    }

private:
    Handle m_handle;
    std::vector<long> *m_results;
    std::size_t m_row = 0;
    std::string m_message;
    std::vector<std::size_t> m_rows;
};

long applyRow(const Row &r, Handle h) {
    const long result = apply(r, h);
    if (result != kOk && r.set->kind == Kind::SetLists) {
        recordDrv(result, sites::kLineApplySettingsLists);  // the list's own refusal, before it is counted
    }
    return result;
}

// Every row sent in the fewest messages that fit, in order. The list sweep
// goes as its set function sends it, line by line with its pauses, after
// what came before it.
void applyJoined(const std::vector<const Row *> &rows, Handle h, std::vector<long> *results) {
    Gathered gathered(h, results);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const Row &r = *rows[k];
        long result;
        if (r.set->kind == Kind::SetLists) {
            gathered.flush();
            result = applyRow(r, h);
        } else {
            gathered.at(k);
            const Diverted diverted(&gathered);
            result = applyRow(r, h);
        }
        if (result != kOk) (*results)[k] = result;
    }
    gathered.flush();
}

// Runs over the rows the call applies to, past failures: the first failure
// (in the settings' order) is the result, their number goes to *failed.
template <typename OneAtATime, typename Joined>
long eachRow(Handle h, long *failed, const std::vector<const Row *> &rows, OneAtATime one, Joined joined, int line) {
    if (failed) *failed = 0;
    if (!scpi::isSessionHandle(h)) return recordDrv(VI_ERROR_INV_OBJECT, line);
    if (drv::workBlocked()) return recordDrv(kErrWorkAttr, line);
    // No other call on the session comes between a compound message and the
    // replies handed out from it.
    locks::SessionLock session(h);
    std::vector<long> results(rows.size(), kOk);
    if (g_form.load() == Form::Joined && sessionWritten(h)) {
        joined(rows, h, &results);
    } else {
        for (std::size_t k = 0; k < rows.size(); ++k) results[k] = one(*rows[k], h);
    }
    long first = kOk;
    long count = 0;
    for (long result : results) {
        if (result == kOk) continue;
        ++count;
        if (first == kOk) first = result;
    }
    if (failed) *failed = count;
    return recordDrv(first, line);
}

// The rows read back: every one with a query.
const std::vector<const Row *> &readRows() {
    static const std::vector<const Row *> out = [] {
        std::vector<const Row *> v;
        for (const Row &r : rows()) {
            if (r.query) v.push_back(&r);
        }
        return v;
    }();
    return out;
}

// The rows sent: every one with a set function, the lists (which share one)
// at the first of theirs.
const std::vector<const Row *> &applyRows() {
    static const std::vector<const Row *> out = [] {
        std::vector<const Row *> v;
        const registry::Entry *listsSent = nullptr;
        for (const Row &r : rows()) {
            if (!r.set) continue;
            if (r.set->kind == Kind::SetLists) {
                if (listsSent == r.set) continue;
                listsSent = r.set;
            }
            v.push_back(&r);
        }
        return v;
    }();
    return out;
}

}  // namespace

Form useForm(Form form) { return g_form.exchange(form); }

}  // namespace zq::settings

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_ReadSettings(unsigned long tmpInstrHandle, long *tmpFailed) {
    using namespace zq::settings;
    return eachRow(tmpInstrHandle, tmpFailed, readRows(), read, readJoined, zq::sites::kLineReadSettings);
}

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_ApplySettings(unsigned long tmpInstrHandle, long *tmpFailed) {
    using namespace zq::settings;
    return eachRow(tmpInstrHandle, tmpFailed, applyRows(), applyRow, applyJoined, zq::sites::kLineApplySettings);
}
