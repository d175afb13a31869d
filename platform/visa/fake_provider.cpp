#include "platform/visa/fake_provider.h"

#include <cstring>

#include "platform/visa/attributes.h"
#include "platform/visa/find_expr.h"
#include "platform/visa/resource_name.h"
#include "platform/visa/status_text.h"

namespace zq {
namespace visa {

const char *opName(Op op) {
    switch (op) {
    case Op::OpenDefaultRM: return "viOpenDefaultRM";
    case Op::FindRsrc: return "viFindRsrc";
    case Op::FindNext: return "viFindNext";
    case Op::Open: return "viOpen";
    case Op::Close: return "viClose";
    case Op::SetAttribute: return "viSetAttribute";
    case Op::GetAttribute: return "viGetAttribute";
    case Op::Read: return "viRead";
    case Op::Write: return "viWrite";
    case Op::StatusDesc: return "viStatusDesc";
    case Op::Flush: return "viFlush";
    }
    return "?";
}

namespace {

bool readOnly(ViAttr attr) {
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
    case VI_ATTR_TERMCHAR:
    case VI_ATTR_TERMCHAR_EN:
    case VI_ATTR_SEND_END_EN:
    case VI_ATTR_SUPPRESS_END_EN:
        return false;
    default:
        return true;
    }
}

}  // namespace

FakeProvider::FakeProvider() = default;

FakeProvider::~FakeProvider() { uninstall(); }

void FakeProvider::install() {
    if (m_installed) return;
    m_previous = installProvider(this);
    m_installed = true;
}

void FakeProvider::uninstall() {
    if (!m_installed) return;
    installProvider(m_previous);
    m_previous = nullptr;
    m_installed = false;
}

void FakeProvider::queueReply(const std::string &bytes, ViStatus end) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back({Reply::Kind::Data, bytes, end});
}

void FakeProvider::queueReplyFor(const std::string &resource, const std::string &bytes, ViStatus end) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repliesFor[key(resource)].push_back({Reply::Kind::Data, bytes, end});
}

void FakeProvider::queueTimeout(const std::string &partial) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back({Reply::Kind::Timeout, partial, VI_ERROR_TMO});
}

void FakeProvider::queueDisconnect(const std::string &partial) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back({Reply::Kind::Disconnect, partial, VI_ERROR_CONN_LOST});
}

void FakeProvider::queueStray(const std::string &bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.push_back({Reply::Kind::Stray, bytes, VI_SUCCESS_TERM_CHAR});
}

void FakeProvider::queueTrickle(const std::string &bytes, std::size_t chunkSize, ViUInt32 msPerChunk) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Reply reply{Reply::Kind::Trickle, bytes, VI_SUCCESS_TERM_CHAR};
    reply.chunk = chunkSize > 0 ? chunkSize : 1;
    reply.msPerChunk = msPerChunk;
    m_replies.push_back(std::move(reply));
}

std::uint64_t FakeProvider::nowMs() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nowMs;
}

void FakeProvider::advanceClock(std::uint64_t ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nowMs += ms;
}

std::size_t FakeProvider::pendingReplies() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = m_replies.size();
    for (const auto &entry : m_repliesFor) n += entry.second.size();
    return n;
}

void FakeProvider::failNext(Op op, ViStatus status, int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (times > 0) m_failures[op] = {status, times};
}

void FakeProvider::failAlways(Op op, ViStatus status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures[op] = {status, -1};
}

void FakeProvider::clearFailures() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failures.clear();
}

void FakeProvider::setWriteLimit(std::size_t n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writeLimit = n;
}

void FakeProvider::disconnect() {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &entry : m_objects) entry.second.lost = true;
}

void FakeProvider::setResources(const std::vector<std::string> &names) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resources = names;
}

void FakeProvider::setResourceAttribute(const std::string &resource, ViAttr attr, ViAttrState value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resourceAttributes[key(resource)][attr] = value;
}

std::vector<FakeCall> FakeProvider::calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<FakeCall> FakeProvider::calls(Op op) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<FakeCall> out;
    for (const FakeCall &c : m_calls) {
        if (c.op == op) out.push_back(c);
    }
    return out;
}

std::vector<std::string> FakeProvider::writes() const {
    std::vector<std::string> out;
    for (const FakeCall &c : calls(Op::Write)) {
        if (c.status >= 0) out.push_back(c.data);
    }
    return out;
}

std::string FakeProvider::written() const {
    std::string out;
    for (const std::string &w : writes()) out += w;
    return out;
}

void FakeProvider::clearCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

std::vector<ViSession> FakeProvider::openSessions() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ViSession> out;
    for (const auto &entry : m_objects) {
        if (entry.second.kind == Object::Kind::Instrument) out.push_back(entry.first);
    }
    return out;
}

bool FakeProvider::isOpen(ViSession vi) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return find(vi) != nullptr;
}

std::string FakeProvider::resourceOf(ViSession vi) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Object *o = find(vi);
    return o ? o->resource : std::string();
}

ViAttrState FakeProvider::attribute(ViSession vi, ViAttr attr) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Object *o = find(vi);
    if (o == nullptr) return 0;
    auto it = o->attributes.find(attr);
    return it == o->attributes.end() ? 0 : it->second;
}

// Caller holds m_mutex.
bool FakeProvider::injected(Op op, ViStatus *status) {
    auto it = m_failures.find(op);
    if (it == m_failures.end()) return false;
    *status = it->second.status;
    if (it->second.remaining > 0 && --it->second.remaining == 0) m_failures.erase(it);
    return true;
}

ViStatus FakeProvider::record(FakeCall call) {
    m_calls.push_back(call);
    return call.status;
}

FakeProvider::Object *FakeProvider::find(ViSession vi) {
    auto it = m_objects.find(vi);
    return it == m_objects.end() ? nullptr : &it->second;
}

const FakeProvider::Object *FakeProvider::find(ViSession vi) const {
    auto it = m_objects.find(vi);
    return it == m_objects.end() ? nullptr : &it->second;
}

// Resources are keyed by canonical name where the name parses, so
// "TCPIP::host::5025::SOCKET" and "TCPIP0::host::5025::SOCKET" are one.
std::string FakeProvider::key(const std::string &resource) const {
    ResourceName parsed;
    if (parseResourceName(resource.c_str(), &parsed) == VI_SUCCESS) return parsed.canonical();
    return resource;
}

// Caller holds m_mutex. A session's own replies come first, then the common queue.
std::deque<FakeProvider::Reply> &FakeProvider::queueOf(const Object &o) {
    auto own = m_repliesFor.find(key(o.resource));
    return own != m_repliesFor.end() && !own->second.empty() ? own->second : m_replies;
}

// Caller holds m_mutex. A read that times out has waited the session's whole
// time-out, waitedMs of which the clock has already been moved on.
void FakeProvider::waitOut(const Object &o, ViUInt32 waitedMs) {
    auto tmo = o.attributes.find(VI_ATTR_TMO_VALUE);
    if (tmo == o.attributes.end() || tmo->second == VI_TMO_INFINITE || tmo->second <= waitedMs) return;
    m_nowMs += tmo->second - waitedMs;
}

// Caller holds m_mutex.
ViStatus FakeProvider::readTrickle(const Object &o, Reply &reply, unsigned char *buf, ViUInt32 count,
                                   FakeCall *call) {
    auto attr = [&](ViAttr a) {
        auto it = o.attributes.find(a);
        return it == o.attributes.end() ? ViAttrState{0} : it->second;
    };
    const ViAttrState timeout = attr(VI_ATTR_TMO_VALUE);
    const bool termEnabled = attr(VI_ATTR_TERMCHAR_EN) == VI_TRUE;
    const char term = static_cast<char>(attr(VI_ATTR_TERMCHAR));
    ViUInt32 waited = 0;
    std::string &out = call->data;
    while (true) {
        std::size_t n = reply.arrived.size() < count - out.size() ? reply.arrived.size() : count - out.size();
        std::size_t stop = termEnabled ? reply.arrived.find(term) : std::string::npos;
        bool atTerm = stop != std::string::npos && stop < n;
        if (atTerm) n = stop + 1;
        if (n > 0) {
            std::memcpy(buf + out.size(), reply.arrived.data(), n);
            out.append(reply.arrived, 0, n);
            reply.arrived.erase(0, n);
            reply.started = true;
        }
        if (atTerm) return VI_SUCCESS_TERM_CHAR;
        if (out.size() == count) return VI_SUCCESS_MAX_CNT;
        if (reply.bytes.empty()) {
            waitOut(o, waited);  // silent from here on
            return VI_ERROR_TMO;
        }
        if (timeout != VI_TMO_INFINITE && waited + static_cast<ViAttrState>(reply.msPerChunk) > timeout) {
            waitOut(o, waited);
            return VI_ERROR_TMO;
        }
        waited += reply.msPerChunk;
        m_nowMs += reply.msPerChunk;
        std::size_t c = reply.chunk < reply.bytes.size() ? reply.chunk : reply.bytes.size();
        reply.arrived.append(reply.bytes, 0, c);
        reply.bytes.erase(0, c);
    }
}

ViStatus FakeProvider::openDefaultRM(ViSession *rm) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::OpenDefaultRM);
    if (rm != nullptr) *rm = VI_NULL;
    if (injected(Op::OpenDefaultRM, &call.status)) return record(call);
    if (rm == nullptr) {
        call.status = VI_ERROR_INV_PARAMETER;
        return record(call);
    }
    ViSession handle = m_nextManager++;
    m_objects[handle].kind = Object::Kind::ResourceManager;
    *rm = call.result = handle;
    return record(call);
}

ViStatus FakeProvider::findRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::FindRsrc, rm);
    call.data = expr != nullptr ? expr : "";
    if (list != nullptr) *list = VI_NULL;
    if (count != nullptr) *count = 0;
    if (desc != nullptr) desc[0] = '\0';
    if (injected(Op::FindRsrc, &call.status)) return record(call);
    const Object *manager = find(rm);
    if (manager == nullptr || manager->kind != Object::Kind::ResourceManager) {
        call.status = VI_ERROR_INV_OBJECT;
        return record(call);
    }
    FindExpression expression;
    call.status = expression.compile(expr);
    if (call.status != VI_SUCCESS) return record(call);
    std::vector<std::string> matches;
    for (const std::string &name : m_resources) {
        if (expression.matches(name)) matches.push_back(name);
    }
    if (matches.empty()) {
        call.status = VI_ERROR_RSRC_NFOUND;
        return record(call);
    }
    if (desc != nullptr) storeAttrString(matches.front(), desc);
    if (count != nullptr) *count = static_cast<ViUInt32>(matches.size());
    if (list != nullptr) {
        ViSession handle = m_nextFindList++;
        Object &found = m_objects[handle];
        found.kind = Object::Kind::FindList;
        found.owner = rm;
        found.matches = matches;
        found.nextMatch = 1;
        *list = call.result = handle;
    }
    return record(call);
}

ViStatus FakeProvider::findNext(ViFindList list, char *desc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::FindNext, list);
    if (injected(Op::FindNext, &call.status)) return record(call);
    Object *found = find(list);
    if (found == nullptr || found->kind != Object::Kind::FindList) {
        call.status = VI_ERROR_INV_OBJECT;
    } else if (desc == nullptr) {
        call.status = VI_ERROR_INV_PARAMETER;
    } else if (found->nextMatch >= found->matches.size()) {
        desc[0] = '\0';
        call.status = VI_ERROR_RSRC_NFOUND;
    } else {
        call.data = found->matches[found->nextMatch++];
        storeAttrString(call.data, desc);
    }
    return record(call);
}

ViStatus FakeProvider::open(ViSession rm, const char *name, ViUInt32 mode, ViUInt32, ViSession *vi) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::Open, rm);
    call.data = name != nullptr ? name : "";
    call.count = mode;
    if (vi != nullptr) *vi = VI_NULL;
    if (injected(Op::Open, &call.status)) return record(call);
    const Object *manager = find(rm);
    ResourceName parsed;
    if (manager == nullptr || manager->kind != Object::Kind::ResourceManager) {
        call.status = VI_ERROR_INV_OBJECT;
    } else if (vi == nullptr) {
        call.status = VI_ERROR_INV_PARAMETER;
    } else if (parseResourceName(name, &parsed) != VI_SUCCESS) {
        call.status = VI_ERROR_INV_RSRC_NAME;
    } else {
        ViSession handle = m_nextInstrument++;
        Object &o = m_objects[handle];
        o.kind = Object::Kind::Instrument;
        o.owner = rm;
        o.resource = call.data;
        o.attributes = {{VI_ATTR_TMO_VALUE, 2000},     {VI_ATTR_TERMCHAR, '\n'},
                        {VI_ATTR_TERMCHAR_EN, VI_FALSE}, {VI_ATTR_SEND_END_EN, VI_TRUE},
                        {VI_ATTR_SUPPRESS_END_EN, VI_FALSE}, {VI_ATTR_INTF_TYPE, parsed.interfaceType()},
                        {VI_ATTR_INTF_NUM, parsed.board}};
        auto preset = m_resourceAttributes.find(parsed.canonical());
        if (preset != m_resourceAttributes.end()) {
            for (const auto &attr : preset->second) o.attributes[attr.first] = attr.second;
        }
        *vi = call.result = handle;
    }
    return record(call);
}

ViStatus FakeProvider::close(ViSession vi) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::Close, vi);
    if (injected(Op::Close, &call.status)) return record(call);
    if (vi == VI_NULL) {
        call.status = VI_WARN_NULL_OBJECT;
        return record(call);
    }
    auto it = m_objects.find(vi);
    if (it == m_objects.end()) {
        call.status = VI_ERROR_INV_OBJECT;
        return record(call);
    }
    if (it->second.kind == Object::Kind::ResourceManager) {
        for (auto child = m_objects.begin(); child != m_objects.end();) {
            child = child->second.owner == vi ? m_objects.erase(child) : std::next(child);
        }
    }
    m_objects.erase(vi);
    return record(call);
}

ViStatus FakeProvider::setAttribute(ViSession vi, ViAttr attr, ViAttrState value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::SetAttribute, vi);
    call.attr = attr;
    call.value = value;
    if (injected(Op::SetAttribute, &call.status)) return record(call);
    Object *o = find(vi);
    if (o == nullptr) call.status = VI_ERROR_INV_OBJECT;
    else if (o->kind != Object::Kind::Instrument || findAttr(attr) == nullptr) call.status = VI_ERROR_NSUP_ATTR;
    else if (readOnly(attr)) call.status = VI_ERROR_ATTR_READONLY;
    else o->attributes[attr] = value;
    return record(call);
}

ViStatus FakeProvider::getAttribute(ViSession vi, ViAttr attr, void *out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::GetAttribute, vi);
    call.attr = attr;
    if (injected(Op::GetAttribute, &call.status)) return record(call);
    Object *o = find(vi);
    const AttrInfo *info = findAttr(attr);
    if (o == nullptr) {
        call.status = VI_ERROR_INV_OBJECT;
    } else if (o->kind != Object::Kind::Instrument || info == nullptr) {
        call.status = VI_ERROR_NSUP_ATTR;
    } else if (out == nullptr) {
        call.status = VI_ERROR_INV_PARAMETER;
    } else if (attr == VI_ATTR_RSRC_NAME) {
        storeAttrString(o->resource, out);
    } else if (info->type == AttrType::String || o->attributes.count(attr) == 0) {
        call.status = VI_ERROR_NSUP_ATTR;
    } else {
        call.value = o->attributes[attr];
        storeAttrValue(info->type, call.value, out);
    }
    return record(call);
}

ViStatus FakeProvider::read(ViSession vi, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::Read, vi);
    call.count = count;
    if (retCount != nullptr) *retCount = 0;
    if (injected(Op::Read, &call.status)) return record(call);
    Object *o = find(vi);
    if (o == nullptr) {
        call.status = VI_ERROR_INV_OBJECT;
        return record(call);
    }
    if (o->kind != Object::Kind::Instrument) {
        call.status = VI_ERROR_NSUP_OPER;
        return record(call);
    }
    if (buf == nullptr && count > 0) {
        call.status = VI_ERROR_INV_PARAMETER;
        return record(call);
    }
    if (o->lost) {
        call.status = VI_ERROR_CONN_LOST;
        return record(call);
    }
    std::deque<Reply> &queue = queueOf(*o);
    if (queue.empty()) {
        waitOut(*o, 0);
        call.status = VI_ERROR_TMO;
        return record(call);
    }
    Reply &reply = queue.front();
    if (reply.kind == Reply::Kind::Trickle) {
        call.status = readTrickle(*o, reply, buf, count, &call);
        if (retCount != nullptr) *retCount = static_cast<ViUInt32>(call.data.size());
        // A trickle ends when its line has been read, or when a read met its silence.
        bool done = reply.bytes.empty() && reply.arrived.empty() && call.status != VI_SUCCESS_MAX_CNT;
        if (done) queue.pop_front();
        return record(call);
    }
    std::size_t n = reply.bytes.size() < count ? reply.bytes.size() : count;
    if (n > 0) std::memcpy(buf, reply.bytes.data(), n);
    call.data = reply.bytes.substr(0, n);
    if (retCount != nullptr) *retCount = static_cast<ViUInt32>(n);
    if ((reply.kind == Reply::Kind::Data || reply.kind == Reply::Kind::Stray) && n < reply.bytes.size()) {
        reply.bytes.erase(0, n);
        reply.started = true;
        call.status = VI_SUCCESS_MAX_CNT;
        return record(call);
    }
    call.status = reply.end;
    if (reply.kind == Reply::Kind::Timeout) waitOut(*o, 0);
    if (reply.kind == Reply::Kind::Disconnect) o->lost = true;
    queue.pop_front();
    return record(call);
}

ViStatus FakeProvider::write(ViSession vi, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::Write, vi);
    call.count = count;
    if (retCount != nullptr) *retCount = 0;
    if (injected(Op::Write, &call.status)) return record(call);
    Object *o = find(vi);
    if (o == nullptr) call.status = VI_ERROR_INV_OBJECT;
    else if (o->kind != Object::Kind::Instrument) call.status = VI_ERROR_NSUP_OPER;
    else if (buf == nullptr && count > 0) call.status = VI_ERROR_INV_PARAMETER;
    else if (o->lost) call.status = VI_ERROR_CONN_LOST;
    if (call.status != VI_SUCCESS) return record(call);
    std::size_t n = m_writeLimit != 0 && m_writeLimit < count ? m_writeLimit : count;
    if (n > 0) call.data.assign(reinterpret_cast<const char *>(buf), n);
    if (retCount != nullptr) *retCount = static_cast<ViUInt32>(n);
    return record(call);
}

ViStatus FakeProvider::statusDesc(ViSession vi, ViStatus status, char *desc) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::StatusDesc, vi);
    call.value = static_cast<ViUInt32>(status);
    if (injected(Op::StatusDesc, &call.status)) return record(call);
    call.status = describeStatus(status, desc);
    if (desc != nullptr && call.status >= 0) call.data = desc;
    return record(call);
}

ViStatus FakeProvider::flush(ViSession vi, ViUInt16 mask) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FakeCall call(Op::Flush, vi);
    call.count = mask;
    if (injected(Op::Flush, &call.status)) return record(call);
    Object *o = find(vi);
    if (o == nullptr) call.status = VI_ERROR_INV_OBJECT;
    else if (o->kind != Object::Kind::Instrument) call.status = VI_ERROR_NSUP_OPER;
    else if (mask == 0 || (mask & 0xFF00) != 0) call.status = VI_ERROR_INV_MASK;
    else if (o->lost) call.status = VI_ERROR_CONN_LOST;
    if (call.status != VI_SUCCESS) return record(call);
    if ((mask & (VI_READ_BUF | VI_READ_BUF_DISCARD | VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD)) == 0) return record(call);
    // What is waiting: strays, and the rest of a reply a read has begun (a
    // trickle's too: its peer has finished sending by the time of the flush).
    while (true) {
        std::deque<Reply> &queue = queueOf(*o);
        if (queue.empty()) break;
        Reply &front = queue.front();
        if (front.kind != Reply::Kind::Stray && !front.started) break;
        call.data += front.arrived + front.bytes;
        queue.pop_front();
    }
    return record(call);
}

}  // namespace visa
}  // namespace zq
