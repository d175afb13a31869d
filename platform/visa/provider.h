// A provider serves the eleven VISA operations for the whole process. One is
// chosen at first use (see dispatch.cpp); tests may install their own.
#ifndef ZQ_PLATFORM_VISA_PROVIDER_H
#define ZQ_PLATFORM_VISA_PROVIDER_H

#include <memory>
#include <string>

#include "platform/visa/visa.h"

// The eleven operations, each written once: X(name, parameters). A provider
// declares them all with ZQ_VISA_PROVIDER_OVERRIDES.
#define ZQ_VISA_OPERATIONS(X)                                                                     \
    X(openDefaultRM, (ViSession * rm))                                                            \
    X(findRsrc, (ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc)) \
    X(findNext, (ViFindList list, char *desc))                                                    \
    X(open, (ViSession rm, const char *name, ViUInt32 mode, ViUInt32 timeout, ViSession *vi))    \
    X(close, (ViSession vi))                                                                      \
    X(setAttribute, (ViSession vi, ViAttr attr, ViAttrState value))                               \
    X(getAttribute, (ViSession vi, ViAttr attr, void *out))                                       \
    X(read, (ViSession vi, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount))               \
    X(write, (ViSession vi, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount))        \
    X(statusDesc, (ViSession vi, ViStatus status, char *desc))                                    \
    X(flush, (ViSession vi, ViUInt16 mask))

#define ZQ_VISA_DECLARE_PURE(name, params) virtual ViStatus name params = 0;
#define ZQ_VISA_DECLARE_OVERRIDE(name, params) ViStatus name params override;
#define ZQ_VISA_PROVIDER_OVERRIDES ZQ_VISA_OPERATIONS(ZQ_VISA_DECLARE_OVERRIDE)

namespace zq {
namespace visa {

class Provider {
public:
    virtual ~Provider() = default;
    virtual const char *name() const = 0;

    ZQ_VISA_OPERATIONS(ZQ_VISA_DECLARE_PURE)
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
