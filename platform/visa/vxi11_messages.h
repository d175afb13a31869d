// The core channel's arguments and results (program 0x0607AF, version 1), the
// abort channel's one call (program 0x0607B0) and the portmapper's GETPORT,
// as plain structs with their XDR encoders and decoders. Names follow the
// protocol's own; `long` items travel as 4-byte XDR integers.
#ifndef ZQ_PLATFORM_VISA_VXI11_MESSAGES_H
#define ZQ_PLATFORM_VISA_VXI11_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rpc/xdr.h"

namespace zq {
namespace visa {

// The most a device_read reply may carry; requests never ask for more, and a
// reply claiming more is refused before anything is allocated for it.
constexpr std::uint32_t VXI11_READ_MAX = 1048576;

using Device_Link = std::int32_t;
using Device_Flags = std::int32_t;
using Device_ErrorCode = std::int32_t;

struct Device_Error {
    Device_ErrorCode error = 0;
};

struct Create_LinkParms {
    std::int32_t clientId = 0;
    bool lockDevice = false;
    std::uint32_t lock_timeout = 0;
    std::string device;
};

struct Create_LinkResp {
    Device_ErrorCode error = 0;
    Device_Link lid = 0;
    std::uint16_t abortPort = 0;
    std::uint32_t maxRecvSize = 0;
};

// The bytes are the caller's, not copied.
struct Device_WriteParms {
    Device_Link lid = 0;
    std::uint32_t io_timeout = 0;
    std::uint32_t lock_timeout = 0;
    Device_Flags flags = 0;
    const char *data = nullptr;
    std::size_t dataLength = 0;
};

struct Device_WriteResp {
    Device_ErrorCode error = 0;
    std::uint32_t size = 0;
};

struct Device_ReadParms {
    Device_Link lid = 0;
    std::uint32_t requestSize = 0;
    std::uint32_t io_timeout = 0;
    std::uint32_t lock_timeout = 0;
    Device_Flags flags = 0;
    char termChar = 0;
};

struct Device_ReadResp {
    Device_ErrorCode error = 0;
    std::int32_t reason = 0;
    std::string data;
};

struct Device_GenericParms {
    Device_Link lid = 0;
    Device_Flags flags = 0;
    std::uint32_t lock_timeout = 0;
    std::uint32_t io_timeout = 0;
};

struct Pmap_Mapping {
    std::uint32_t prog = 0;
    std::uint32_t vers = 0;
    std::uint32_t prot = 0;
    std::uint32_t port = 0;
};

void encodeXdr(rpc::XdrWriter &w, const Create_LinkParms &v);
void encodeXdr(rpc::XdrWriter &w, const Device_WriteParms &v);
void encodeXdr(rpc::XdrWriter &w, const Device_ReadParms &v);
void encodeXdr(rpc::XdrWriter &w, const Device_GenericParms &v);
void encodeXdr(rpc::XdrWriter &w, const Pmap_Mapping &v);
void encodeXdr(rpc::XdrWriter &w, Device_Link link);

bool decodeXdr(rpc::XdrReader &r, Device_Error *v);
bool decodeXdr(rpc::XdrReader &r, Create_LinkResp *v);
bool decodeXdr(rpc::XdrReader &r, Device_WriteResp *v);
bool decodeXdr(rpc::XdrReader &r, Device_ReadResp *v);
bool decodeXdr(rpc::XdrReader &r, std::uint32_t *v);

}  // namespace visa
}  // namespace zq

#endif
