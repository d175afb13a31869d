#include "platform/visa/builtin_provider.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <set>

#include "platform/visa/attributes.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/find_expr.h"
#include "platform/visa/lan_discovery.h"
#include "platform/visa/message_reader.h"
#include "platform/visa/owed_replies.h"
#include "platform/visa/status_text.h"
#include "platform/visa/trace.h"

namespace zq {
namespace visa {

struct BuiltinProvider::Object {
    enum class Kind { ResourceManager, FindList, Instrument };
    explicit Object(Kind k) : kind(k) {}

    const Kind kind;
    ViSession owner = VI_NULL;  // the resource manager of a find list or instrument

    // Find list: the matches not yet handed out.
    std::mutex findMutex;
    std::vector<std::string> matches;
    std::size_t nextMatch = 0;

    // Instrument.
    ResourceName resource;
    std::string canonicalName;
    std::unique_ptr<Transport> transport;
    std::mutex ioMutex;  // one read or write at a time on a session
    MessageReader reader;
    OwedReplies owed;  // under ioMutex
    std::atomic<ViUInt32> timeoutMs{kDefaultTimeoutMs};
    std::atomic<ViUInt8> termChar{'\n'};
    std::atomic<bool> termCharEnabled{false};
    std::atomic<bool> sendEndEnabled{true};
    // The end of a message does not end a read (a byte stream has none anyway).
    std::atomic<bool> suppressEndEnabled{false};
};

namespace {

using Object = BuiltinProvider::Object;

void copyDesc(const std::string &text, char *desc) {
    if (desc != nullptr) storeAttrString(text, desc);
}

bool isBoolean(ViAttrState value) { return value == VI_TRUE || value == VI_FALSE; }

}  // namespace

BuiltinProvider::BuiltinProvider() : m_registry(standardBackends()), m_searchesLan(true) {}

BuiltinProvider::BuiltinProvider(std::vector<std::shared_ptr<Backend>> backends) {
    for (auto &backend : backends) m_registry.add(std::move(backend));
}

BuiltinProvider::BuiltinProvider(BackendRegistry registry) : m_registry(std::move(registry)) {}

BuiltinProvider::~BuiltinProvider() {
    for (auto &entry : m_objects) {
        if (entry.second->transport) entry.second->transport->abort();
    }
}

std::shared_ptr<Object> BuiltinProvider::lookup(ViSession handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second;
}

// Handles are never reused while the counter has not wrapped, so a stale
// handle finds nothing and gives VI_ERROR_INV_OBJECT.
ViSession BuiltinProvider::insert(std::shared_ptr<Object> object) {
    std::lock_guard<std::mutex> lock(m_mutex);
    while (m_nextHandle == VI_NULL || m_objects.count(m_nextHandle) != 0) ++m_nextHandle;
    ViSession handle = m_nextHandle++;
    m_objects.emplace(handle, std::move(object));
    return handle;
}

ViStatus BuiltinProvider::openDefaultRM(ViSession *rm) {
    if (rm == nullptr) return VI_ERROR_INV_PARAMETER;
    *rm = insert(std::make_shared<Object>(Object::Kind::ResourceManager));
    return VI_SUCCESS;
}

ViStatus BuiltinProvider::findRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    if (list != nullptr) *list = VI_NULL;
    if (count != nullptr) *count = 0;
    copyDesc("", desc);
    std::shared_ptr<Object> manager = lookup(rm);
    if (!manager || manager->kind != Object::Kind::ResourceManager) return VI_ERROR_INV_OBJECT;
    FindExpression expression;
    ViStatus status = expression.compile(expr);
    if (status != VI_SUCCESS) return status;

    std::vector<std::string> matches;
    std::set<std::string> seen;
    for (const auto &backend : m_registry.backends()) {
        for (const std::string &name : backend->list()) {
            if (expression.matches(name) && seen.insert(name).second) matches.push_back(name);
        }
    }
    // LAN instruments are not known in advance: an expression for TCPIP resources searches the LAN.
    if (m_searchesLan && findAsksForLan(expr)) {
        for (const std::string &name : lanResourcesForFind(m_registry)) {
            if (expression.matches(name) && seen.insert(name).second) matches.push_back(name);
        }
    }
    if (matches.empty()) return VI_ERROR_RSRC_NFOUND;

    copyDesc(matches.front(), desc);
    if (count != nullptr) *count = static_cast<ViUInt32>(matches.size());
    if (list != nullptr) {
        auto found = std::make_shared<Object>(Object::Kind::FindList);
        found->owner = rm;
        found->matches = std::move(matches);
        found->nextMatch = 1;
        *list = insert(std::move(found));
    }
    return VI_SUCCESS;
}

ViStatus BuiltinProvider::findNext(ViFindList list, char *desc) {
    std::shared_ptr<Object> found = lookup(list);
    if (!found || found->kind != Object::Kind::FindList) return VI_ERROR_INV_OBJECT;
    if (desc == nullptr) return VI_ERROR_INV_PARAMETER;
    std::lock_guard<std::mutex> lock(found->findMutex);
    if (found->nextMatch >= found->matches.size()) {
        copyDesc("", desc);
        return VI_ERROR_RSRC_NFOUND;
    }
    copyDesc(found->matches[found->nextMatch++], desc);
    return VI_SUCCESS;
}

namespace {

// The session's failed read or write in words, for ZQ5082_GetFailureCause. A
// write cut short says how much of how much went, and that what earlier
// commands set stays: values sent as several commands (a list sweep's three
// lists) may then disagree at the instrument.
void noteIoFailure(ViSession vi, const char *what, ViStatus status, ViUInt32 timeoutMs, ViUInt32 done,
                   ViUInt32 total = 0) {
    const bool read = std::string(what) == "read";
    // Causes are kept to 255 characters: the hint is short.
    const std::string went =
        read ? " (" + std::to_string(done) + " bytes came)"
             : " (" + std::to_string(done) + " of " + std::to_string(total) + " bytes went)" +
                   (done >= total ? std::string()
                                  : "; what earlier commands set stays, so values sent in several commands (a list "
                                    "sweep's lists) may now disagree: send them again");
    std::string text;
    switch (status) {
    case VI_ERROR_TMO:
        text = std::string(what) + " time-out: " + (read ? "no complete reply" : "the instrument took not all the data") +
               " within " + std::to_string(timeoutMs) + " ms" + went;
        break;
    case VI_ERROR_CONN_LOST:
        // What the transport knows (the instrument closed the connection) comes first.
        text = std::string(what) + ": " +
               (cause().empty() ? std::string("the connection was lost (the instrument closed it, or the network failed)")
                                : cause()) +
               (read || done == 0 ? std::string() : " (" + std::to_string(done) + " of " + std::to_string(total) +
                                                         " bytes went)") +
               "; the session cannot be used again: close it and open it again";
        break;
    default:
        text = std::string(what) + " failed" + (cause().empty() ? std::string() : ": " + cause()) +
               (read || done == 0 ? std::string() : went);
        break;
    }
    setSessionCause(vi, text);
}

// A flush that could not drop the replies an earlier query left owed.
void noteOwedFailure(ViSession vi, ViStatus status, ViUInt32 timeoutMs, std::size_t owed) {
    if (status != VI_ERROR_TMO) return noteIoFailure(vi, "read", status, timeoutMs, 0);
    setSessionCause(vi, "read time-out: " + std::to_string(owed) +
                            (owed == 1 ? " reply" : " replies") +
                            " an earlier query left unread did not come within " + std::to_string(timeoutMs) +
                            " ms; written off, so the next query starts afresh");
}

ReadSettings readSettings(const Object &object) {
    ReadSettings settings;
    settings.termCharEnabled = object.termCharEnabled;
    settings.termChar = object.termChar;
    settings.suppressEnd = object.suppressEndEnabled;
    return settings;
}

}  // namespace

ViStatus BuiltinProvider::open(ViSession rm, const char *name, ViUInt32 mode, ViUInt32 timeout, ViSession *vi) {
    if (vi != nullptr) *vi = VI_NULL;
    std::shared_ptr<Object> manager = lookup(rm);
    if (!manager || manager->kind != Object::Kind::ResourceManager) return VI_ERROR_INV_OBJECT;
    if (vi == nullptr) return VI_ERROR_INV_PARAMETER;
    ResourceName resource;
    ViStatus status = parseResourceName(name, &resource);
    if (status != VI_SUCCESS) {
        setCauseIfNone("not a resource name this driver reads, e.g. TCPIP0::host::5025::SOCKET");
        return status;
    }
    // Locks between sessions are not offered; claiming one would promise exclusivity we do not give.
    if ((mode & ~VI_LOAD_CONFIG) != VI_NO_LOCK) return VI_ERROR_INV_ACC_MODE;

    std::string why;
    std::shared_ptr<Backend> backend = m_registry.find(resource, &status, &why);
    if (!backend) {
        setCause("no back-end for this bus: " + why);
        if (trace::enabled()) trace::note("viOpen " + resource.canonical() + ": " + why);
        return status;
    }
    auto instrument = std::make_shared<Object>(Object::Kind::Instrument);
    Deadline deadline = Deadline::afterMs(timeout != 0 ? timeout : kDefaultConnectTimeoutMs);
    status = backend->open(resource, deadline, &instrument->transport);
    if (status < 0) {
        if (trace::enabled() && !cause().empty()) trace::note("viOpen " + resource.canonical() + ": " + cause());
        return status;
    }
    if (!instrument->transport) return VI_ERROR_SYSTEM_ERROR;
    instrument->owner = rm;
    instrument->resource = resource;
    instrument->canonicalName = resource.canonical();
    *vi = insert(std::move(instrument));
    return VI_SUCCESS;
}

ViStatus BuiltinProvider::close(ViSession vi) {
    if (vi == VI_NULL) return VI_WARN_NULL_OBJECT;
    std::vector<std::shared_ptr<Object>> closed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_objects.find(vi);
        if (it == m_objects.end()) return VI_ERROR_INV_OBJECT;
        closed.push_back(it->second);
        bool manager = it->second->kind == Object::Kind::ResourceManager;
        m_objects.erase(it);
        // Closing a resource manager closes everything opened through it.
        if (manager) {
            for (auto child = m_objects.begin(); child != m_objects.end();) {
                if (child->second->owner == vi) {
                    closed.push_back(child->second);
                    child = m_objects.erase(child);
                } else {
                    ++child;
                }
            }
        }
    }
    // A session no call is using is ended in order (a VXI-11 link destroyed at
    // the device); one whose read or write another thread is blocked in is
    // aborted, so that call wakes up. The transport goes when its last user lets go.
    for (auto &object : closed) {
        if (!object->transport) continue;
        std::unique_lock<std::mutex> idle(object->ioMutex, std::try_to_lock);
        if (idle.owns_lock()) object->transport->close();
        else object->transport->abort();
    }
    forgetSession(vi);
    return VI_SUCCESS;
}

ViStatus BuiltinProvider::setAttribute(ViSession vi, ViAttr attr, ViAttrState value) {
    std::shared_ptr<Object> object = lookup(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    if (object->kind != Object::Kind::Instrument) return VI_ERROR_NSUP_ATTR;
    switch (attr) {
    case VI_ATTR_TMO_VALUE:
        if (value > 0xFFFFFFFFu) return VI_ERROR_NSUP_ATTR_STATE;
        object->timeoutMs = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR:
        if (value > 0xFF) return VI_ERROR_NSUP_ATTR_STATE;
        object->termChar = static_cast<ViUInt8>(value);
        return VI_SUCCESS;
    case VI_ATTR_TERMCHAR_EN:
    case VI_ATTR_SEND_END_EN:
    case VI_ATTR_SUPPRESS_END_EN: {
        if (!isBoolean(value)) return VI_ERROR_NSUP_ATTR_STATE;
        std::atomic<bool> &flag = attr == VI_ATTR_TERMCHAR_EN   ? object->termCharEnabled
                                  : attr == VI_ATTR_SEND_END_EN ? object->sendEndEnabled
                                                                : object->suppressEndEnabled;
        flag = value == VI_TRUE;
        return VI_SUCCESS;
    }
    default:
        break;
    }
    // Read-only when the session has it, unsupported otherwise.
    unsigned char probe[VI_FIND_BUFLEN];
    ViStatus status = getAttribute(vi, attr, probe);
    return status >= 0 ? VI_ERROR_ATTR_READONLY : status;
}

ViStatus BuiltinProvider::getAttribute(ViSession vi, ViAttr attr, void *out) {
    std::shared_ptr<Object> object = lookup(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    if (object->kind != Object::Kind::Instrument) return VI_ERROR_NSUP_ATTR;
    const AttrInfo *info = findAttr(attr);
    if (info == nullptr) return VI_ERROR_NSUP_ATTR;
    if (out == nullptr) return VI_ERROR_INV_PARAMETER;

    const ResourceName &r = object->resource;
    bool tcpip = r.intf == Interface::Tcpip;
    ViAttrState value = 0;
    std::string text;
    ViStatus status = VI_SUCCESS;
    switch (attr) {
    case VI_ATTR_RSRC_NAME: text = object->canonicalName; break;
    case VI_ATTR_RSRC_CLASS: text = r.className(); break;
    case VI_ATTR_INTF_TYPE: value = r.interfaceType(); break;
    case VI_ATTR_INTF_NUM: value = r.board; break;
    case VI_ATTR_TMO_VALUE: value = object->timeoutMs; break;
    case VI_ATTR_TERMCHAR: value = object->termChar; break;
    case VI_ATTR_TERMCHAR_EN: value = object->termCharEnabled ? VI_TRUE : VI_FALSE; break;
    case VI_ATTR_SEND_END_EN: value = object->sendEndEnabled ? VI_TRUE : VI_FALSE; break;
    case VI_ATTR_SUPPRESS_END_EN: value = object->suppressEndEnabled ? VI_TRUE : VI_FALSE; break;
    case VI_ATTR_TCPIP_PORT:
        if (!tcpip || r.rclass != ResourceClass::Socket) return VI_ERROR_NSUP_ATTR;
        value = r.port;
        break;
    case VI_ATTR_TCPIP_ADDR:
        if (!tcpip) return VI_ERROR_NSUP_ATTR;
        if (object->transport->stringAttribute(attr, &text) != VI_SUCCESS) text = r.hostAddress();
        break;
    default:
        if (info->type == AttrType::String) status = object->transport->stringAttribute(attr, &text);
        else status = object->transport->attribute(attr, &value);
        if (status < 0) return status;
        break;
    }
    if (info->type == AttrType::String) storeAttrString(text, out);
    else storeAttrValue(info->type, value, out);
    return status;
}

ViStatus BuiltinProvider::read(ViSession vi, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    if (retCount != nullptr) *retCount = 0;
    std::shared_ptr<Object> object = lookup(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    if (object->kind != Object::Kind::Instrument) return VI_ERROR_NSUP_OPER;
    if (buf == nullptr && count > 0) return VI_ERROR_INV_PARAMETER;
    std::lock_guard<std::mutex> lock(object->ioMutex);
    ReadSettings settings = readSettings(*object);
    ViUInt32 got = 0;
    clearCause();
    ViStatus status = object->reader.read(*object->transport, buf, count, &got, settings,
                                          Deadline::afterMs(object->timeoutMs), &object->owed);
    if (retCount != nullptr) *retCount = got;
    if (status < 0) {
        object->owed.givenUp(object->transport->messageBased());
        noteIoFailure(vi, "read", status, object->timeoutMs, got);
    }
    return status;
}

ViStatus BuiltinProvider::write(ViSession vi, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    if (retCount != nullptr) *retCount = 0;
    std::shared_ptr<Object> object = lookup(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    if (object->kind != Object::Kind::Instrument) return VI_ERROR_NSUP_OPER;
    if (buf == nullptr && count > 0) return VI_ERROR_INV_PARAMETER;
    if (count == 0) return VI_SUCCESS;
    std::lock_guard<std::mutex> lock(object->ioMutex);
    clearCause();
    const bool sendEnd = object->sendEndEnabled;
    IoResult r = object->transport->send(buf, count, Deadline::afterMs(object->timeoutMs), sendEnd);
    if (r.count > count) r.count = count;
    Transport &transport = *object->transport;
    object->owed.sent(buf, r.count);
    if (r.count == count && sendEnd && transport.messageBased()) object->owed.endOfMessage();
    if (retCount != nullptr) *retCount = static_cast<ViUInt32>(r.count);
    if (r.status < 0) {
        object->owed.givenUp(transport.messageBased());
        noteIoFailure(vi, "write", r.status, object->timeoutMs, static_cast<ViUInt32>(r.count), count);
        return r.status;
    }
    return r.count == count ? VI_SUCCESS : VI_ERROR_IO;
}

// The read buffer is the reader's held-back bytes, the I/O input buffer what
// the transport has received. Writes are not buffered, so the write-side masks
// have nothing to do. A flush never waits for input: VI_READ_BUF discards
// rather than reading on to an END a byte stream does not have. Only replies
// owed (OwedReplies) that the device cannot or will not clear are waited for,
// within the session's time-out.
ViStatus BuiltinProvider::flush(ViSession vi, ViUInt16 mask) {
    std::shared_ptr<Object> object = lookup(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    if (object->kind != Object::Kind::Instrument) return VI_ERROR_NSUP_OPER;
    constexpr ViUInt16 known = VI_READ_BUF | VI_WRITE_BUF | VI_READ_BUF_DISCARD | VI_WRITE_BUF_DISCARD |
                               VI_IO_IN_BUF | VI_IO_OUT_BUF | VI_IO_IN_BUF_DISCARD | VI_IO_OUT_BUF_DISCARD;
    if (mask == 0 || (mask & ~known) != 0) return VI_ERROR_INV_MASK;
    std::lock_guard<std::mutex> lock(object->ioMutex);
    const bool input = (mask & (VI_IO_IN_BUF | VI_IO_IN_BUF_DISCARD)) != 0;
    const Deadline deadline = Deadline::afterMs(object->timeoutMs);
    if (input && object->owed.any()) {
        clearCause();
        ViStatus status = object->transport->clearDevice(deadline);
        if (status == VI_SUCCESS) {
            object->reader.discard();
            object->owed.writeOff();
        } else if (status == VI_ERROR_NSUP_OPER) {
            // The held-back bytes are read first: the replies they end are paid off.
            // A reply part read is among those owed, or the only one.
            const std::size_t owed = std::max<std::size_t>(object->owed.owed(), object->owed.partial() ? 1 : 0);
            status = drainOwedReplies(object->reader, *object->transport, object->owed, readSettings(*object),
                                      deadline);
            if (status < 0) {
                noteOwedFailure(vi, status, object->timeoutMs, owed);
                return status;
            }
        } else {
            noteIoFailure(vi, "clear", status, object->timeoutMs, 0);
            return status;
        }
    }
    if ((mask & (VI_READ_BUF | VI_READ_BUF_DISCARD)) != 0) object->reader.discard();
    if (input) return object->transport->discardInput(deadline);
    return VI_SUCCESS;
}

ViStatus BuiltinProvider::statusDesc(ViSession, ViStatus status, char *desc) {
    // Any session, also VI_NULL, may ask for a text.
    return describeStatus(status, desc);
}

}  // namespace visa
}  // namespace zq
