// A vendor VISA library loaded at run time. It stays loaded for the life of
// the process: sessions it handed out may be in use until the very end.
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/visa/provider.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zq {
namespace visa {
namespace {

using OpenDefaultRMFn = ViStatus(ZQ_VI_FUNC *)(ViSession *);
using FindRsrcFn = ViStatus(ZQ_VI_FUNC *)(ViSession, const char *, ViFindList *, ViUInt32 *, char *);
using FindNextFn = ViStatus(ZQ_VI_FUNC *)(ViFindList, char *);
using OpenFn = ViStatus(ZQ_VI_FUNC *)(ViSession, const char *, ViUInt32, ViUInt32, ViSession *);
using CloseFn = ViStatus(ZQ_VI_FUNC *)(ViSession);
using SetAttributeFn = ViStatus(ZQ_VI_FUNC *)(ViSession, ViAttr, ViAttrState);
using GetAttributeFn = ViStatus(ZQ_VI_FUNC *)(ViSession, ViAttr, void *);
using ReadFn = ViStatus(ZQ_VI_FUNC *)(ViSession, unsigned char *, ViUInt32, ViUInt32 *);
using WriteFn = ViStatus(ZQ_VI_FUNC *)(ViSession, const unsigned char *, ViUInt32, ViUInt32 *);
using StatusDescFn = ViStatus(ZQ_VI_FUNC *)(ViSession, ViStatus, char *);
using FlushFn = ViStatus(ZQ_VI_FUNC *)(ViSession, ViUInt16);

struct VendorSymbols {
    OpenDefaultRMFn openDefaultRM = nullptr;
    FindRsrcFn findRsrc = nullptr;
    FindNextFn findNext = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    SetAttributeFn setAttribute = nullptr;
    GetAttributeFn getAttribute = nullptr;
    ReadFn read = nullptr;
    WriteFn write = nullptr;
    StatusDescFn statusDesc = nullptr;
    FlushFn flush = nullptr;  // optional
};

class VendorProvider : public Provider {
public:
    VendorProvider(const VendorSymbols &symbols, std::string path)
        : m_vi(symbols), m_name("vendor " + std::move(path)) {}

    const char *name() const override { return m_name.c_str(); }

    ViStatus openDefaultRM(ViSession *rm) override { return m_vi.openDefaultRM(rm); }
    ViStatus findRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) override {
        return m_vi.findRsrc(rm, expr, list, count, desc);
    }
    ViStatus findNext(ViFindList list, char *desc) override { return m_vi.findNext(list, desc); }
    ViStatus open(ViSession rm, const char *name, ViUInt32 mode, ViUInt32 timeout, ViSession *vi) override {
        return m_vi.open(rm, name, mode, timeout, vi);
    }
    ViStatus close(ViSession vi) override { return m_vi.close(vi); }
    ViStatus setAttribute(ViSession vi, ViAttr attr, ViAttrState value) override {
        return m_vi.setAttribute(vi, attr, value);
    }
    ViStatus getAttribute(ViSession vi, ViAttr attr, void *out) override { return m_vi.getAttribute(vi, attr, out); }
    ViStatus read(ViSession vi, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) override {
        return m_vi.read(vi, buf, count, retCount);
    }
    ViStatus write(ViSession vi, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) override {
        return m_vi.write(vi, buf, count, retCount);
    }
    ViStatus statusDesc(ViSession vi, ViStatus status, char *desc) override {
        return m_vi.statusDesc(vi, status, desc);
    }
    // A library without viFlush leaves input where it is; the flush is best effort.
    ViStatus flush(ViSession vi, ViUInt16 mask) override { return m_vi.flush ? m_vi.flush(vi, mask) : VI_SUCCESS; }

private:
    VendorSymbols m_vi;
    std::string m_name;
};

#if defined(_WIN32)
using LibraryHandle = HMODULE;
LibraryHandle openLibrary(const std::string &path, std::string *error) {
    HMODULE h = ::LoadLibraryA(path.c_str());
    if (h == nullptr) *error = "cannot be loaded (error " + std::to_string(::GetLastError()) + ")";
    return h;
}
void *symbol(LibraryHandle h, const char *name) { return reinterpret_cast<void *>(::GetProcAddress(h, name)); }
void closeLibrary(LibraryHandle h) { ::FreeLibrary(h); }
#else
using LibraryHandle = void *;
LibraryHandle openLibrary(const std::string &path, std::string *error) {
    // RTLD_LOCAL: its vi* names must not leak into the host's other libraries.
    void *h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char *why = ::dlerror();
        *error = why != nullptr ? why : "cannot be loaded";
    }
    return h;
}
void *symbol(LibraryHandle h, const char *name) { return ::dlsym(h, name); }
void closeLibrary(LibraryHandle h) { ::dlclose(h); }
#endif

template <typename Fn>
bool bind(LibraryHandle h, const char *name, Fn *out, std::string *missing) {
    void *p = symbol(h, name);
    if (p == nullptr) {
        if (!missing->empty()) *missing += ", ";
        *missing += name;
        return false;
    }
    static_assert(sizeof(Fn) == sizeof(void *), "function and object pointers differ in size");
    std::memcpy(out, &p, sizeof p);
    return true;
}

}  // namespace

std::unique_ptr<Provider> loadVendorProvider(const std::string &path, std::string *why) {
    std::string error;
    LibraryHandle h = openLibrary(path, &error);
    if (h == nullptr) {
        *why = path + ": " + error;
        return nullptr;
    }
    VendorSymbols vi;
    std::string missing;
    bool all = true;
    all &= bind(h, "viOpenDefaultRM", &vi.openDefaultRM, &missing);
    all &= bind(h, "viFindRsrc", &vi.findRsrc, &missing);
    all &= bind(h, "viFindNext", &vi.findNext, &missing);
    all &= bind(h, "viOpen", &vi.open, &missing);
    all &= bind(h, "viClose", &vi.close, &missing);
    all &= bind(h, "viSetAttribute", &vi.setAttribute, &missing);
    all &= bind(h, "viGetAttribute", &vi.getAttribute, &missing);
    all &= bind(h, "viRead", &vi.read, &missing);
    all &= bind(h, "viWrite", &vi.write, &missing);
    all &= bind(h, "viStatusDesc", &vi.statusDesc, &missing);
    std::string optional;
    bind(h, "viFlush", &vi.flush, &optional);
    if (!all) {
        closeLibrary(h);
        *why = path + ": missing " + missing;
        return nullptr;
    }
    // A library that cannot open its resource manager (no configuration, no
    // driver underneath) would fail every call; the built-in one serves instead.
    ViSession rm = VI_NULL;
    ViStatus status = vi.openDefaultRM(&rm);
    if (status < 0) {
        closeLibrary(h);
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
        *why = path + ": viOpenDefaultRM failed with " + code;
        return nullptr;
    }
    vi.close(rm);
    try {
        why->clear();
        return std::unique_ptr<Provider>(new VendorProvider(vi, path));
    } catch (const std::bad_alloc &) {
        *why = path + ": out of memory";
        return nullptr;
    }
}

}  // namespace visa
}  // namespace zq
