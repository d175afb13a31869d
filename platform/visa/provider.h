// A provider serves the eleven VISA operations for the whole process. One is
// chosen at first use (see dispatch.cpp); tests may install their own.
#ifndef ZQ_PLATFORM_VISA_PROVIDER_H
#define ZQ_PLATFORM_VISA_PROVIDER_H

#include <memory>
#include <string>

#include "platform/visa/visa.h"

namespace zq {
namespace visa {

class Provider {
public:
    virtual ~Provider() = default;
    virtual const char *name() const = 0;

    virtual ViStatus openDefaultRM(ViSession *rm) = 0;
    virtual ViStatus findRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count,
                              char *desc) = 0;
    virtual ViStatus findNext(ViFindList list, char *desc) = 0;
    virtual ViStatus open(ViSession rm, const char *name, ViUInt32 mode, ViUInt32 timeout,
                          ViSession *vi) = 0;
    virtual ViStatus close(ViSession vi) = 0;
    virtual ViStatus setAttribute(ViSession vi, ViAttr attr, ViAttrState value) = 0;
    virtual ViStatus getAttribute(ViSession vi, ViAttr attr, void *out) = 0;
    virtual ViStatus read(ViSession vi, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) = 0;
    virtual ViStatus write(ViSession vi, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) = 0;
    virtual ViStatus statusDesc(ViSession vi, ViStatus status, char *desc) = 0;
    virtual ViStatus flush(ViSession vi, ViUInt16 mask) = 0;
};

// The provider serving this process; chosen on the first call.
Provider &activeProvider();

// Makes `provider` serve the process (nullptr: choose again at the next call)
// and returns the one that served before. The caller keeps ownership.
Provider *installProvider(Provider *provider);

// Why the active provider was chosen, e.g. "builtin (libvisa.so.0: not found)".
std::string providerChoice();

// The process-wide built-in provider (created on first use).
Provider &builtinProvider();

// Loads a vendor VISA library. Returns nullptr, and the reason in *why, unless
// the ten required symbols resolve and viOpenDefaultRM succeeds; viFlush is
// optional (without it a flush does nothing and succeeds).
std::unique_ptr<Provider> loadVendorProvider(const std::string &path, std::string *why);

// The choice made at first use, for a given ZQ5082_VISA_LIBRARY value (nullptr:
// unset). Returns the vendor provider if one was accepted, else nullptr
// (meaning: the built-in one); *why explains.
std::unique_ptr<Provider> chooseVendorProvider(const char *libraryVariable, std::string *why);

// Forgets the choice, so the next call chooses again (tests only).
void resetProviderChoiceForTesting();

}  // namespace visa
}  // namespace zq

#endif
