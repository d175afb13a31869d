// The driver's own VISA declarations: the subset of types, status values and
// attributes it uses, under their standard names and numbers, and the eleven
// operations, each dispatching to the provider chosen for this process
// (vendor library, built-in, or a test's fake).
//
// Internal: never installed, never exported. A host process may have a vendor
// VISA loaded as well, so nothing here is named vi*; the operations are zqVi*.
#ifndef ZQ_PLATFORM_VISA_VISA_H
#define ZQ_PLATFORM_VISA_VISA_H

#include <cstddef>
#include <cstdint>

using ViUInt32 = std::uint32_t;
using ViInt32 = std::int32_t;
using ViUInt16 = std::uint16_t;
using ViInt16 = std::int16_t;
using ViUInt8 = std::uint8_t;
using ViChar = char;
using ViBoolean = std::uint16_t;  // 16-bit on every platform, as the standard has it
using ViStatus = std::int32_t;
using ViObject = ViUInt32;
using ViSession = ViObject;
using ViFindList = ViObject;
using ViAttr = ViUInt32;
using ViAttrState = std::uintptr_t;  // pointer-sized: 64-bit on 64-bit hosts

#if defined(_WIN32)
#define ZQ_VI_FUNC __stdcall
#else
#define ZQ_VI_FUNC
#endif

constexpr ViUInt32 VI_NULL = 0;
constexpr ViBoolean VI_TRUE = 1;
constexpr ViBoolean VI_FALSE = 0;
constexpr ViUInt32 VI_FIND_BUFLEN = 256;

constexpr ViUInt32 VI_TMO_IMMEDIATE = 0;
constexpr ViUInt32 VI_TMO_INFINITE = 0xFFFFFFFFu;

constexpr ViUInt32 VI_NO_LOCK = 0;
constexpr ViUInt32 VI_EXCLUSIVE_LOCK = 1;
constexpr ViUInt32 VI_SHARED_LOCK = 2;
constexpr ViUInt32 VI_LOAD_CONFIG = 4;

// Masks of viFlush: what to do with which buffer.
constexpr ViUInt16 VI_READ_BUF = 0x0001;
constexpr ViUInt16 VI_WRITE_BUF = 0x0002;
constexpr ViUInt16 VI_READ_BUF_DISCARD = 0x0004;
constexpr ViUInt16 VI_WRITE_BUF_DISCARD = 0x0008;
constexpr ViUInt16 VI_IO_IN_BUF = 0x0010;
constexpr ViUInt16 VI_IO_OUT_BUF = 0x0020;
constexpr ViUInt16 VI_IO_IN_BUF_DISCARD = 0x0040;
constexpr ViUInt16 VI_IO_OUT_BUF_DISCARD = 0x0080;

constexpr ViUInt16 VI_INTF_GPIB = 1;
constexpr ViUInt16 VI_INTF_VXI = 2;
constexpr ViUInt16 VI_INTF_GPIB_VXI = 3;
constexpr ViUInt16 VI_INTF_ASRL = 4;
constexpr ViUInt16 VI_INTF_PXI = 5;
constexpr ViUInt16 VI_INTF_TCPIP = 6;
constexpr ViUInt16 VI_INTF_USB = 7;

// Every status this layer declares, with the text viStatusDesc gives for it.
// X(name, value, text); the texts are at most 255 characters.
#define ZQ_VI_STATUS_LIST(X)                                                                              \
    X(VI_SUCCESS, 0x00000000u, "Operation completed successfully.")                                       \
    X(VI_SUCCESS_TERM_CHAR, 0x3FFF0005u, "The read ended at the termination character.")                  \
    X(VI_SUCCESS_MAX_CNT, 0x3FFF0006u, "The read ended because the requested number of bytes arrived.")   \
    X(VI_WARN_NULL_OBJECT, 0x3FFF0082u, "The object reference is null; nothing was closed.")               \
    X(VI_WARN_UNKNOWN_STATUS, 0x3FFF0085u, "The status value is not known to this VISA layer.")            \
    X(VI_ERROR_SYSTEM_ERROR, 0xBFFF0000u, "The operating system reported an unexpected failure.")          \
    X(VI_ERROR_INV_OBJECT, 0xBFFF000Eu, "The session or object reference is not valid (closed or unknown).") \
    X(VI_ERROR_RSRC_LOCKED, 0xBFFF000Fu, "The resource is locked by another session or client.")            \
    X(VI_ERROR_INV_EXPR, 0xBFFF0010u, "The search expression is not a valid resource expression.")         \
    X(VI_ERROR_RSRC_NFOUND, 0xBFFF0011u, "No resource matches the request, or the resource is not present.") \
    X(VI_ERROR_INV_RSRC_NAME, 0xBFFF0012u, "The resource name is not valid.")                              \
    X(VI_ERROR_INV_ACC_MODE, 0xBFFF0013u, "The access mode is not valid or not supported.")                \
    X(VI_ERROR_TMO, 0xBFFF0015u, "The time-out expired before the operation completed.")                   \
    X(VI_ERROR_NSUP_ATTR, 0xBFFF001Du, "The attribute is not supported by this resource.")                  \
    X(VI_ERROR_NSUP_ATTR_STATE, 0xBFFF001Eu, "The attribute value is not supported by this resource.")      \
    X(VI_ERROR_ATTR_READONLY, 0xBFFF001Fu, "The attribute is read-only.")                                   \
    X(VI_ERROR_ABORT, 0xBFFF0030u, "The operation was aborted.")                                             \
    X(VI_ERROR_ALLOC, 0xBFFF003Cu, "Not enough system resources (memory or descriptors) for the operation.") \
    X(VI_ERROR_INV_MASK, 0xBFFF003Du, "The mask names no buffer operation, or one that is not known.")       \
    X(VI_ERROR_IO, 0xBFFF003Eu, "An unknown input/output error occurred.")                                  \
    X(VI_ERROR_NSUP_OPER, 0xBFFF0067u, "This operation is not supported by this session.")                 \
    X(VI_ERROR_RSRC_BUSY, 0xBFFF0072u, "The resource is busy.")                                             \
    X(VI_ERROR_INV_PARAMETER, 0xBFFF0078u, "A parameter is not valid (for example a null pointer).")        \
    X(VI_ERROR_SESN_NLOCKED, 0xBFFF009Cu, "The session holds no lock on the resource.")                 \
    X(VI_ERROR_LIBRARY_NFOUND, 0xBFFF009Eu, "A required library could not be loaded.")                      \
    X(VI_ERROR_CONN_LOST, 0xBFFF00A6u, "The connection to the instrument was lost.")

#define ZQ_VI_DECLARE_STATUS(name, value, text) constexpr ViStatus name = static_cast<ViStatus>(value);
ZQ_VI_STATUS_LIST(ZQ_VI_DECLARE_STATUS)
#undef ZQ_VI_DECLARE_STATUS

// Every attribute this layer declares: X(name, value).
#define ZQ_VI_ATTR_LIST(X)                 \
    X(VI_ATTR_RSRC_CLASS, 0xBFFF0001u)     \
    X(VI_ATTR_RSRC_NAME, 0xBFFF0002u)      \
    X(VI_ATTR_SEND_END_EN, 0x3FFF0016u)    \
    X(VI_ATTR_TERMCHAR, 0x3FFF0018u)       \
    X(VI_ATTR_TMO_VALUE, 0x3FFF001Au)      \
    X(VI_ATTR_SUPPRESS_END_EN, 0x3FFF0036u) \
    X(VI_ATTR_TERMCHAR_EN, 0x3FFF0038u)    \
    X(VI_ATTR_VXI_LA, 0x3FFF00D5u)         \
    X(VI_ATTR_MANF_ID, 0x3FFF00D9u)        \
    X(VI_ATTR_MODEL_CODE, 0x3FFF00DFu)     \
    X(VI_ATTR_SLOT, 0x3FFF00E8u)           \
    X(VI_ATTR_INTF_TYPE, 0x3FFF0171u)      \
    X(VI_ATTR_INTF_NUM, 0x3FFF0176u)       \
    X(VI_ATTR_TCPIP_ADDR, 0xBFFF0195u)     \
    X(VI_ATTR_TCPIP_PORT, 0x3FFF0197u)     \
    X(VI_ATTR_TCPIP_KEEPALIVE, 0x3FFF019Bu)

#define ZQ_VI_DECLARE_ATTR(name, value) constexpr ViAttr name = value;
ZQ_VI_ATTR_LIST(ZQ_VI_DECLARE_ATTR)
#undef ZQ_VI_DECLARE_ATTR

// The eleven operations. Buffers follow the usual VISA rules: desc buffers hold
// VI_FIND_BUFLEN (256) bytes; string attributes are copied into a 256-byte buffer.
ViStatus zqViOpenDefaultRM(ViSession *rm);
ViStatus zqViFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc);
ViStatus zqViFindNext(ViFindList list, char *desc);
ViStatus zqViOpen(ViSession rm, const char *name, ViUInt32 mode, ViUInt32 timeout, ViSession *vi);
ViStatus zqViClose(ViSession vi);
ViStatus zqViSetAttribute(ViSession vi, ViAttr attr, ViAttrState value);
ViStatus zqViGetAttribute(ViSession vi, ViAttr attr, void *out);
ViStatus zqViRead(ViSession vi, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount);
ViStatus zqViWrite(ViSession vi, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount);
ViStatus zqViStatusDesc(ViSession vi, ViStatus status, char *desc);
// Discards (or sends) what the session's buffers hold, as `mask` says; input
// already waiting is discarded without waiting for more.
ViStatus zqViFlush(ViSession vi, ViUInt16 mask);

#endif
