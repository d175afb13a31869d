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
    auto own = m_repliesFor.find(key(o->resource));
    std::deque<Reply> &queue = own != m_repliesFor.end() && !own->second.empty() ? own->second : m_replies;
    if (queue.empty()) {
        call.status = VI_ERROR_TMO;
        return record(call);
    }
    Reply &reply = queue.front();
    std::size_t n = reply.bytes.size() < count ? reply.bytes.size() : count;
    if (n > 0) std::memcpy(buf, reply.bytes.data(), n);
    call.data = reply.bytes.substr(0, n);
    if (retCount != nullptr) *retCount = static_cast<ViUInt32>(n);
    if (reply.kind == Reply::Kind::Data && n < reply.bytes.size()) {
        reply.bytes.erase(0, n);
        call.status = VI_SUCCESS_MAX_CNT;
        return record(call);
    }
    call.status = reply.end;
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

}  // namespace visa
}  // namespace zq
