/*
 * Turns the VXI-11 request structs into XDR and the replies back into structs, field by field in
 * the protocol's order. Each decoder returns false at the first field that is missing or out of
 * range, leaving the struct partly filled.
 */
#include "platform/visa/vxi11_messages.h"

namespace zq {
namespace visa {

void encodeXdr(rpc::XdrWriter &w, const Create_LinkParms &v) {
    w.i32(v.clientId);
    // The bool goes out as an XDR boolean, 1 or 0.
    w.u32(v.lockDevice ? 1 : 0);
    w.u32(v.lock_timeout);
    w.opaque(v.device);
}

void encodeXdr(rpc::XdrWriter &w, const Device_WriteParms &v) {
    w.i32(v.lid);
    w.u32(v.io_timeout);
    w.u32(v.lock_timeout);
    w.i32(v.flags);
    w.opaque(v.data, v.dataLength);
}

void encodeXdr(rpc::XdrWriter &w, const Device_ReadParms &v) {
    w.i32(v.lid);
    w.u32(v.requestSize);
    w.u32(v.io_timeout);
    w.u32(v.lock_timeout);
    w.i32(v.flags);
    // A char travels as a sign-extended 4-byte integer.
    w.i32(static_cast<signed char>(v.termChar));
}

// Unlike the read and write parameters, flags come before the two time-outs, and lock_timeout
// before io_timeout.
void encodeXdr(rpc::XdrWriter &w, const Device_GenericParms &v) {
    w.i32(v.lid);
    w.i32(v.flags);
    w.u32(v.lock_timeout);
    w.u32(v.io_timeout);
}

void encodeXdr(rpc::XdrWriter &w, const Pmap_Mapping &v) {
    w.u32(v.prog);
    w.u32(v.vers);
    w.u32(v.prot);
    w.u32(v.port);
}

void encodeXdr(rpc::XdrWriter &w, Device_Link link) { w.i32(link); }

bool decodeXdr(rpc::XdrReader &r, Device_Error *v) { return r.i32(v->error); }

bool decodeXdr(rpc::XdrReader &r, Create_LinkResp *v) {
    // The port is read into 32 bits first, so a value above 65535 is caught before it is narrowed.
    std::uint32_t port = 0;
    if (!r.i32(v->error) || !r.i32(v->lid) || !r.u32(port) || !r.u32(v->maxRecvSize)) return false;
    // An unsigned short that does not fit is no reply of this procedure.
    if (port > 0xFFFF) return false;
    v->abortPort = static_cast<std::uint16_t>(port);
    return true;
}

bool decodeXdr(rpc::XdrReader &r, Device_WriteResp *v) { return r.i32(v->error) && r.u32(v->size); }

bool decodeXdr(rpc::XdrReader &r, Device_ReadResp *v) {
    return r.i32(v->error) && r.i32(v->reason) && r.opaque(v->data, VXI11_READ_MAX);
}

bool decodeXdr(rpc::XdrReader &r, std::uint32_t *v) { return r.u32(*v); }

}  // namespace visa
}  // namespace zq
