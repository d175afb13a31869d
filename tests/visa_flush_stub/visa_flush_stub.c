/* viFlush for the stand-in vendor library: accepts the stub's one session,
 * refuses others as an invalid object, and keeps the last mask for the test
 * to read back (stubLastFlushMask). */
#include <stdint.h>

#if defined(_WIN32)
#define STUB_API __declspec(dllexport) /* x86_64 only: one calling convention */
#else
#define STUB_API __attribute__((visibility("default")))
#endif
#define STUB_SESSION 0x5AB1u
#define STUB_ERROR_INV_OBJECT ((int32_t)0xBFFF000Eu)

static uint16_t lastMask;

STUB_API int32_t viFlush(uint32_t vi, uint16_t mask) {
    lastMask = mask;
    return vi == STUB_SESSION ? 0 : STUB_ERROR_INV_OBJECT;
}

STUB_API uint16_t stubLastFlushMask(void) { return lastMask; }
