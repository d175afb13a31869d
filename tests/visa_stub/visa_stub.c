/* A stand-in vendor VISA library for the loader tests. Built three times:
 * complete, without viStatusDesc, and with a resource manager that cannot be
 * opened. Its sessions and texts are recognisable, so a test can tell that a
 * call reached it. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Stands in for a vendor VISA library so tests can see that calls reach it, answering with fixed
   handles, a fixed resource name and fixed texts. viOpenDefaultRM gives STUB_RM, or fails when
   built with ZQ_STUB_RM_FAILS. viOpen always gives STUB_SESSION. viRead returns a timeout status
   under ZQ_STUB_READ_TIMES_OUT. viStatusDesc is left out under ZQ_STUB_MISSING_STATUS_DESC. */
typedef uint32_t ViSession;
typedef int32_t ViStatus;
typedef uint32_t ViAttr;
typedef uintptr_t ViAttrState;

#if defined(_WIN32)
#define STUB_API __declspec(dllexport) /* x86_64 only: one calling convention */
#else
#define STUB_API __attribute__((visibility("default")))
#endif
#define STUB_RM 0x5AB0u
#define STUB_SESSION 0x5AB1u
#define STUB_FIND_LIST 0x5AB2u
#define STUB_ERROR_LIBRARY_NFOUND ((ViStatus)0xBFFF009Eu)

STUB_API ViStatus viOpenDefaultRM(ViSession *rm) {
#ifdef ZQ_STUB_RM_FAILS
    (void)rm;
    return STUB_ERROR_LIBRARY_NFOUND;
#else
    *rm = STUB_RM;
    return 0;
#endif
}

STUB_API ViStatus viFindRsrc(ViSession rm, const char *expr, ViSession *list, uint32_t *count, char *desc) {
    (void)rm;
    (void)expr;
    if (list) *list = STUB_FIND_LIST;
    /* A count of 1 means the descriptor written here is the only match, so viFindNext is not
       expected to find another. */
    if (count) *count = 1;
    /* strcpy does not check the length, so desc must hold at least 16 bytes. */
    if (desc) strcpy(desc, "STUB0::7::INSTR");
    return 0;
}

STUB_API ViStatus viFindNext(ViSession list, char *desc) {
    (void)list;
    if (desc) desc[0] = '\0';
    /* desc is emptied before the error status returns, so a caller looping over matches stops
       after the first. */
    return (ViStatus)0xBFFF0011u;
}

STUB_API ViStatus viOpen(ViSession rm, const char *name, uint32_t mode, uint32_t timeout, ViSession *vi) {
    (void)rm;
    (void)name;
    (void)mode;
    (void)timeout;
    *vi = STUB_SESSION;
    return 0;
}

STUB_API ViStatus viClose(ViSession vi) {
    (void)vi;
    return 0;
}

STUB_API ViStatus viSetAttribute(ViSession vi, ViAttr attr, ViAttrState value) {
    (void)vi;
    (void)attr;
    (void)value;
    return 0;
}

STUB_API ViStatus viGetAttribute(ViSession vi, ViAttr attr, void *out) {
    (void)vi;
    (void)attr;
    uint16_t v = 0x5A5A;
    /* Two bytes are written whatever attr is asked, so out must point to at least a uint16_t. */
    memcpy(out, &v, sizeof v);
    return 0;
}

STUB_API ViStatus viRead(ViSession vi, unsigned char *buf, uint32_t count, uint32_t *ret) {
    (void)vi;
#ifdef ZQ_STUB_READ_TIMES_OUT
    (void)buf;
    (void)count;
    if (ret) *ret = 0;
    return (ViStatus)0xBFFF0015u; /* VI_ERROR_TMO */
#endif
    static const char reply[] = "stub reply\n";
    /* The 11-byte reply is cut to count: a count of 4 gives "stub" with *ret 4. */
    uint32_t n = (uint32_t)(sizeof reply - 1) < count ? (uint32_t)(sizeof reply - 1) : count;
    memcpy(buf, reply, n);
    if (ret) *ret = n;
    return 0x3FFF0005; /* VI_SUCCESS_TERM_CHAR */
}

STUB_API ViStatus viWrite(ViSession vi, const unsigned char *buf, uint32_t count, uint32_t *ret) {
    (void)vi;
    (void)buf;
    /* Every byte counts as written. */
    if (ret) *ret = count;
    return 0;
}

#ifndef ZQ_STUB_MISSING_STATUS_DESC
STUB_API ViStatus viStatusDesc(ViSession vi, ViStatus status, char *desc) {
    (void)vi;
    /* desc must hold 256 bytes; a status of -1 gives "stub status 0xFFFFFFFF". */
    snprintf(desc, 256, "stub status 0x%08X", (unsigned)status);
    return 0;
}
#endif
