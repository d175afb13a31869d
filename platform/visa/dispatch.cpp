// The eleven operations: each goes to the process's provider, is traced when the
// trace is on, and never lets an exception out.
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/visa/attributes.h"
#include "platform/visa/builtin_provider.h"
#include "platform/visa/failure_cause.h"
#include "platform/visa/provider.h"
#include "platform/visa/trace.h"
#include "platform/visa/visa.h"

namespace zq {
namespace visa {
namespace {

// The provider every operation goes to. It is null before the first call, after
// resetProviderChoiceForTesting and after installProvider(nullptr). It is read without the lock on
// the fast path and written only under m_chooseMutex.
std::atomic<Provider *> m_active{nullptr};
std::mutex m_chooseMutex;
// Owns a loaded vendor library's provider, which m_active may point into; assigning a new choice
// destroys the previous one.
std::unique_ptr<Provider> m_vendor;
// What providerChoice returns: the provider's name, followed in parentheses by why no vendor
// library was used, or by "installed".
std::string m_choice;

// Tried in this order when ZQ5082_VISA_LIBRARY is unset or empty; on 64-bit Windows the 64-bit
// library comes first.
const char *const m_usualLibraries[] = {
#if defined(_WIN32)
#if defined(_WIN64)
    "visa64.dll",
#endif
    "visa32.dll",
#else
    "libvisa.so.0", "libvisa.so", "librsvisa.so", "libiovisa.so",
#endif
};

// Setting bit 0x20 lowers ASCII letters, so "BuiltIn" matches. Both strings must end together, so
// neither "built" nor "builtins" matches.
bool isBuiltinWord(const char *value) {
    const char *word = "builtin";
    for (; *value != '\0' && *word != '\0'; ++value, ++word) {
        if ((*value | 0x20) != *word) return false;
    }
    return *value == '\0' && *word == '\0';
}

// Reached only when m_active was seen null. Checking again under the lock makes concurrent first
// calls agree on one provider. The pointer is stored last, with release, after m_vendor and
// m_choice are set, so a thread that sees it through an acquire load also sees a provider fully
// set up.
Provider &choose() {
    std::lock_guard<std::mutex> lock(m_chooseMutex);
    if (Provider *p = m_active.load(std::memory_order_acquire)) return *p;
    // Tracing is configured before the choice so that the note below can reach the trace.
    trace::configureFromEnvironment();
    std::string why;
    m_vendor = chooseVendorProvider(std::getenv("ZQ5082_VISA_LIBRARY"), &why);
    Provider *p = m_vendor ? m_vendor.get() : &builtinProvider();
    // A non-empty reason, such as the joined load failures, follows the name in parentheses; an
    // empty reason adds nothing.
    m_choice = std::string(p->name()) + (why.empty() ? "" : " (" + why + ")");
    trace::note("VISA provider: " + m_choice);
    m_active.store(p, std::memory_order_release);
    return *p;
}

// Turns exceptions into statuses, std::bad_alloc into VI_ERROR_ALLOC and anything else into
// VI_ERROR_SYSTEM_ERROR, so none crosses the C interface.
template <typename Call>
ViStatus guarded(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

std::string hex(unsigned long value) {
    char buf[24];
    // Zero-padded to eight upper-case hex digits: 255 gives "0x000000FF". The 24 bytes also hold a
    // 64-bit long's 16 digits.
    std::snprintf(buf, sizeof buf, "0x%08lX", value);
    return buf;
}

std::string quoted(const char *text) {
    // A null pointer shows as (null) instead of reaching strlen.
    return text == nullptr ? std::string("(null)") : trace::escape(text, std::strlen(text));
}

}  // namespace

Provider &activeProvider() {
    // The fast path takes no lock once a provider is set.
    if (Provider *p = m_active.load(std::memory_order_acquire)) return *p;
    return choose();
}

Provider *installProvider(Provider *provider) {
    std::lock_guard<std::mutex> lock(m_chooseMutex);
    if (provider != nullptr) m_choice = std::string(provider->name()) + " (installed)";
    // Returns the previous provider so a caller can restore it. Passing null keeps m_choice as it
    // was and makes the next call run choose() again.
    return m_active.exchange(provider, std::memory_order_acq_rel);
}

std::string providerChoice() {
    // Makes the choice first, so m_choice is filled before it is read.
    activeProvider();
    std::lock_guard<std::mutex> lock(m_chooseMutex);
    return m_choice;
}

Provider &builtinProvider() {
    // Never destroyed: a host may still close sessions while the process exits.
    static BuiltinProvider *provider = new BuiltinProvider();
    return *provider;
}

std::unique_ptr<Provider> chooseVendorProvider(const char *libraryVariable, std::string *why) {
    // Cleared first, so an empty reason means none was given.
    why->clear();
    // A set, non-empty variable names exactly one library. "builtin", in any case, selects the
    // built-in provider; any other value is loaded with no fallback to the usual list.
    if (libraryVariable != nullptr && *libraryVariable != '\0') {
        if (isBuiltinWord(libraryVariable)) {
            *why = "ZQ5082_VISA_LIBRARY=builtin";
            return nullptr;
        }
        return loadVendorProvider(libraryVariable, why);
    }
    std::string reasons;
    // The first library that loads wins and the earlier failures are dropped. When none loads, the
    // reasons are joined, as in "a; b".
    for (const char *name : m_usualLibraries) {
        std::string reason;
        if (auto vendor = loadVendorProvider(name, &reason)) {
            why->clear();
            return vendor;
        }
        if (!reasons.empty()) reasons += "; ";
        reasons += reason;
    }
    *why = reasons;
    return nullptr;
}

void resetProviderChoiceForTesting() {
    std::lock_guard<std::mutex> lock(m_chooseMutex);
    // The pointer is cleared before m_vendor is destroyed, and the next activeProvider call
    // chooses afresh.
    m_active.store(nullptr, std::memory_order_release);
    m_vendor.reset();
    m_choice.clear();
}

}  // namespace visa
}  // namespace zq

using zq::visa::activeProvider;
using zq::visa::guarded;
using zq::visa::hex;
using zq::visa::quoted;
namespace trace = zq::visa::trace;

// Each wrapper calls the provider inside guarded, traces only when tracing is on, and adds results
// only on success with a non-null output.
ViStatus zqViOpenDefaultRM(ViSession *rm) {
    ViStatus st = guarded([&] { return activeProvider().openDefaultRM(rm); });
    if (trace::enabled()) trace::call(VI_NULL, "viOpenDefaultRM", "", st, st >= 0 && rm ? "rm=" + hex(*rm) : "");
    return st;
}

ViStatus zqViFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    ViStatus st = guarded([&] { return activeProvider().findRsrc(rm, expr, list, count, desc); });
    if (trace::enabled()) {
        std::string results;
        if (st >= 0) {
            if (count) results += "count=" + std::to_string(*count) + " ";
            if (list) results += "list=" + hex(*list) + " ";
            if (desc) results += quoted(desc);
        }
        trace::call(rm, "viFindRsrc", quoted(expr), st, results);
    }
    return st;
}

ViStatus zqViFindNext(ViFindList list, char *desc) {
    ViStatus st = guarded([&] { return activeProvider().findNext(list, desc); });
    if (trace::enabled()) trace::call(list, "viFindNext", "", st, st >= 0 && desc ? quoted(desc) : "");
    return st;
}

ViStatus zqViOpen(ViSession rm, const char *name, ViUInt32 mode, ViUInt32 timeout, ViSession *vi) {
    // Cleared first, so the cause openFailed records belongs to this open. The name is cut to 256
    // characters, and a null name becomes (no name).
    zq::visa::clearCause();
    ViStatus st = guarded([&] { return activeProvider().open(rm, name, mode, timeout, vi); });
    if (st < 0) zq::visa::openFailed(name ? std::string(name).substr(0, 256) : std::string("(no name)"));
    if (trace::enabled()) trace::opened(rm, name, mode, timeout, st, vi ? *vi : VI_NULL);
    return st;
}

ViStatus zqViClose(ViSession vi) {
    ViStatus st = guarded([&] { return activeProvider().close(vi); });
    if (trace::enabled()) trace::closed(vi, st);
    return st;
}

ViStatus zqViSetAttribute(ViSession vi, ViAttr attr, ViAttrState value) {
    ViStatus st = guarded([&] { return activeProvider().setAttribute(vi, attr, value); });
    if (trace::enabled()) {
        trace::call(vi, "viSetAttribute",
                    zq::visa::attrName(attr) + "=" + std::to_string(static_cast<unsigned long long>(value)), st, "");
    }
    return st;
}

ViStatus zqViGetAttribute(ViSession vi, ViAttr attr, void *out) {
    ViStatus st = guarded([&] { return activeProvider().getAttribute(vi, attr, out); });
    if (trace::enabled()) {
        std::string results;
        const zq::visa::AttrInfo *info = zq::visa::findAttr(attr);
        // Results are traced only on success, with an output buffer and a known attribute. Strings
        // are quoted, Int16 values go through a signed cast, and other types print unsigned.
        if (st >= 0 && out != nullptr && info != nullptr) {
            if (info->type == zq::visa::AttrType::String) {
                results = quoted(static_cast<const char *>(out));
            } else {
                ViAttrState v = zq::visa::loadAttrValue(info->type, out);
                if (info->type == zq::visa::AttrType::Int16)
                    results = std::to_string(static_cast<long long>(static_cast<std::intptr_t>(v)));
                else
                    results = std::to_string(static_cast<unsigned long long>(v));
            }
        }
        trace::call(vi, "viGetAttribute", zq::visa::attrName(attr), st, results);
    }
    return st;
}

ViStatus zqViRead(ViSession vi, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    // The provider writes into a local count, so *retCount is set, to 0 if the provider threw, and
    // the trace sees the same count.
    ViUInt32 got = 0;
    ViStatus st = guarded([&] { return activeProvider().read(vi, buf, count, &got); });
    if (retCount != nullptr) *retCount = got;
    if (trace::enabled()) trace::readBytes(vi, buf, count, st, got);
    return st;
}

ViStatus zqViWrite(ViSession vi, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    ViUInt32 done = 0;
    ViStatus st = guarded([&] { return activeProvider().write(vi, buf, count, &done); });
    if (retCount != nullptr) *retCount = done;
    if (trace::enabled()) trace::wrote(vi, buf, count, st, done);
    return st;
}

ViStatus zqViStatusDesc(ViSession vi, ViStatus status, char *desc) {
    ViStatus st = guarded([&] { return activeProvider().statusDesc(vi, status, desc); });
    // A negative status prints as its 32-bit pattern.
    if (trace::enabled()) trace::call(vi, "viStatusDesc", hex(static_cast<ViUInt32>(status)), st, st >= 0 && desc ? quoted(desc) : "");
    return st;
}

ViStatus zqViFlush(ViSession vi, ViUInt16 mask) {
    ViStatus st = guarded([&] { return activeProvider().flush(vi, mask); });
    if (trace::enabled()) {
        char args[16];
        // "mask=0x" plus four hex digits and the terminator takes 12 of the 16 bytes.
        std::snprintf(args, sizeof args, "mask=0x%04X", static_cast<unsigned>(mask));
        trace::call(vi, "viFlush", args, st, "");
    }
    return st;
}
