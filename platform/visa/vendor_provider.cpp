// A vendor VISA library loaded at run time. It stays loaded for the life of
// the process: sessions it handed out may be in use until the very end.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/visa/provider.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>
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

#if defined(__GLIBC__)
// Whether dlopen could find a bare library name ("libvisa.so.0"). A failed
// dlopen searches every directory of the path with its hardware-capability
// subdirectories (about 40 system calls a name the first time), which was most
// of a one-shot command's start on a host without a vendor VISA. This looks
// where dlopen would look, in a few calls: the objects loaded already, the
// directories of the driver's own search path (LD_LIBRARY_PATH, its run path,
// the system's), and the linker's cache. It may answer yes for a name dlopen
// then does not find (dlopen says why); it never answers no for one it would.
class SearchPath {
public:
    SearchPath() {
        // The driver's own search path, and the program's (its run path counts
        // for the driver too when that has an old-style one).
        Dl_info info{};
        void *self = dladdr(reinterpret_cast<void *>(&loadVendorProvider), &info) != 0 && info.dli_fname
                         ? ::dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)
                         : nullptr;
        void *program = ::dlopen(nullptr, RTLD_LAZY);
        m_known = self != nullptr && program != nullptr && addDirectories(self) && addDirectories(program);
        if (self) ::dlclose(self);
        if (program) ::dlclose(program);
        m_known = m_known && readCache();
    }

    bool mayFind(const std::string &name) const {
        if (!m_known || name.find('/') != std::string::npos) return true;
        if (isLoaded(name)) return true;
        for (const std::string &dir : m_directories) {
            const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + name;
            if (::access(path.c_str(), F_OK) == 0) return true;
        }
        // The cache holds each name as a key ("\0name\0") and in a path ("/name\0").
        for (const char lead : {'\0', '/'}) {
            const std::string key = std::string(1, lead) + name + std::string(1, '\0');
            if (m_cache.find(key) != std::string::npos) return true;
        }
        return false;
    }

private:
    bool addDirectories(void *handle) {
        Dl_serinfo size{};
        if (::dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return false;
        std::vector<unsigned char> buffer(size.dls_size);
        Dl_serinfo *list = reinterpret_cast<Dl_serinfo *>(buffer.data());
        list->dls_size = size.dls_size;
        list->dls_cnt = size.dls_cnt;
        if (::dlinfo(handle, RTLD_DI_SERINFO, list) != 0) return false;
        for (unsigned i = 0; i < list->dls_cnt; ++i) {
            const char *dir = list->dls_serpath[i].dls_name;
            if (!dir) continue;
            bool known = false;
            for (const std::string &d : m_directories) known = known || d == dir;
            if (!known) m_directories.emplace_back(dir);
        }
        return true;
    }

    bool readCache() {
        const int fd = ::open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT;  // no cache: the directories are the whole search
        struct stat st {};
        bool whole = ::fstat(fd, &st) == 0 && st.st_size >= 0 && st.st_size < (64 << 20);
        if (whole) {
            m_cache.resize(static_cast<std::size_t>(st.st_size));
            std::size_t done = 0;
            while (done < m_cache.size()) {
                const ssize_t n = ::read(fd, &m_cache[done], m_cache.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            whole = done == m_cache.size();
        }
        ::close(fd);
        return whole;
    }

    static bool isLoaded(const std::string &name) {
        bool found = false;
        auto visit = [](struct dl_phdr_info *info, std::size_t, void *data) -> int {
            auto *state = static_cast<std::pair<const std::string *, bool *> *>(data);
            const char *path = info->dlpi_name ? info->dlpi_name : "";
            const char *base = std::strrchr(path, '/');
            if (*state->first == (base ? base + 1 : path)) *state->second = true;
            return *state->second ? 1 : 0;
        };
        std::pair<const std::string *, bool *> state(&name, &found);
        ::dl_iterate_phdr(visit, &state);
        return found;
    }

    std::vector<std::string> m_directories;
    std::string m_cache;
    bool m_known = false;
};

bool mayFindLibrary(const std::string &name) {
    // Read once: the usual names are tried one after the other at the first open.
    static const SearchPath *const searchPath = new SearchPath();
    return searchPath->mayFind(name);
}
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
#if defined(__GLIBC__)
    if (path.find('/') == std::string::npos && !mayFindLibrary(path)) {
        // dlopen's own words for a name it does not find.
        *why = path + ": " + path + ": cannot open shared object file: No such file or directory";
        return nullptr;
    }
#endif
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
