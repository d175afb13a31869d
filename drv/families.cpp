// The exported command functions and their forwarders, expanded from the
// family rows (drv/family_*.def).
#include <cstddef>
#include <type_traits>

#include "drv/command.h"
#include "drv/rows.h"
#include "drv/sites.h"
#include "platform/visa/visa.h"
#include "scpi/transmit.h"

// A list's parentheses removed, after a comma when it is not empty.
#define ZQ_COMMA_LIST(...) __VA_OPT__(, ) __VA_ARGS__
// Expands to its arguments unchanged, so writing it before a parenthesized list drops the
// parentheses.
#define ZQ_LIST_OF(...) __VA_ARGS__

// Defines ZQ5082_name with the handle first, then the row's parameters; for params (int a) the
// signature is (Handle tmpInstrHandle, int a). A handle that isSessionHandle refuses is recorded
// as VI_ERROR_INV_OBJECT before any lock is taken; the body runs under SessionLock. nameDrvBasic
// takes only params and hands ZQ5082_name and args to cmd::forward.
#define ZQ_DEFINE_Api(name, params, args, body)                                                            \
    extern "C" ZQ_API long ZQ_STDCALL ZQ5082_##name(zq::cmd::Handle tmpInstrHandle ZQ_COMMA_LIST params) { \
        if (!zq::scpi::isSessionHandle(tmpInstrHandle))                                                     \
            return zq::recordDrv(VI_ERROR_INV_OBJECT, ZQ_SITE(name));                                \
        zq::locks::SessionLock session(tmpInstrHandle);                                                     \
        body                                                                                                \
    }                                                                                                       \
    extern "C" ZQ_API long name##DrvBasic params {                                                         \
        return zq::cmd::forward(zq::registry::sites::forwarderSite(zq::registry::sites::Row::name), ZQ5082_##name ZQ_COMMA_LIST args);                               \
    }
// No handle check, no lock and no forwarder; args goes unused.
#define ZQ_DEFINE_Bare(name, params, args, body) \
    extern "C" ZQ_API long ZQ_STDCALL ZQ5082_##name params { body }

// The row's shape is pasted onto ZQ_DEFINE_, so it must be Api or Bare; kind, type, slot, ids and
// popup go unused here.
#define ZQ_ROW(name, kind, type, shape, params, args, body, slot, ids, popup) \
    ZQ_DEFINE_##shape(name, params, args, body)

#include "drv/families.def"
