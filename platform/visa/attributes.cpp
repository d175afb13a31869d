/*
 * Describes each attribute ID this layer declares, with its trace name and value type, and moves
 * values between a ViAttrState and a caller's buffer at exactly that type's width. findAttr walks
 * the table linearly; attrSize, storeAttrValue and loadAttrValue switch on the found AttrType and
 * copy with memcpy, so an unaligned `out` or `in` is never dereferenced as a wider type. String
 * attributes bypass the numeric pair and go through storeAttrString into a VI_FIND_BUFLEN buffer.
 * attrName falls back to a hex form for IDs the table lacks.
 */
#include "platform/visa/attributes.h"

#include <cstdio>
#include <cstring>

#include "platform/engine/text_copy.h"

namespace zq {
namespace visa {
namespace {

// Order only affects lookup speed; an ID listed twice would always resolve to its first entry.
const AttrInfo m_attributes[] = {
    {VI_ATTR_RSRC_CLASS, "VI_ATTR_RSRC_CLASS", AttrType::String},
    {VI_ATTR_RSRC_NAME, "VI_ATTR_RSRC_NAME", AttrType::String},
    {VI_ATTR_SEND_END_EN, "VI_ATTR_SEND_END_EN", AttrType::Boolean},
    {VI_ATTR_TERMCHAR, "VI_ATTR_TERMCHAR", AttrType::UInt8},
    {VI_ATTR_TMO_VALUE, "VI_ATTR_TMO_VALUE", AttrType::UInt32},
    {VI_ATTR_SUPPRESS_END_EN, "VI_ATTR_SUPPRESS_END_EN", AttrType::Boolean},
    {VI_ATTR_TERMCHAR_EN, "VI_ATTR_TERMCHAR_EN", AttrType::Boolean},
    {VI_ATTR_VXI_LA, "VI_ATTR_VXI_LA", AttrType::Int16},
    {VI_ATTR_MANF_ID, "VI_ATTR_MANF_ID", AttrType::UInt16},
    {VI_ATTR_MODEL_CODE, "VI_ATTR_MODEL_CODE", AttrType::UInt16},
    {VI_ATTR_SLOT, "VI_ATTR_SLOT", AttrType::Int16},
    {VI_ATTR_INTF_TYPE, "VI_ATTR_INTF_TYPE", AttrType::UInt16},
    {VI_ATTR_INTF_NUM, "VI_ATTR_INTF_NUM", AttrType::UInt16},
    {VI_ATTR_TCPIP_ADDR, "VI_ATTR_TCPIP_ADDR", AttrType::String},
    {VI_ATTR_TCPIP_PORT, "VI_ATTR_TCPIP_PORT", AttrType::UInt16},
    {VI_ATTR_TCPIP_KEEPALIVE, "VI_ATTR_TCPIP_KEEPALIVE", AttrType::Boolean},
};

}  // namespace

const AttrInfo *findAttr(ViAttr attr) {
    for (const AttrInfo &info : m_attributes) {
        if (info.attr == attr) return &info;
    }
    // Callers treat null as an undeclared attribute (VI_ERROR_NSUP_ATTR in getAttribute).
    return nullptr;
}

std::size_t attrSize(AttrType type) {
    switch (type) {
    case AttrType::UInt8: return sizeof(ViUInt8);
    case AttrType::Boolean: return sizeof(ViBoolean);
    case AttrType::UInt16: return sizeof(ViUInt16);
    case AttrType::Int16: return sizeof(ViInt16);
    case AttrType::UInt32: return sizeof(ViUInt32);
    // A string attribute's size is the whole fixed buffer, not the text length.
    case AttrType::String: return VI_FIND_BUFLEN;
    }
    // Reached only for a value outside the enum.
    return 0;
}

void storeAttrValue(AttrType type, ViAttrState value, void *out) {
    switch (type) {
    case AttrType::UInt8: {
        ViUInt8 v = static_cast<ViUInt8>(value);
        std::memcpy(out, &v, sizeof v);
        break;
    }
    case AttrType::Boolean:
    // Boolean shares the 16-bit path, matching VISA's ViBoolean width that attrSize reports.
    case AttrType::UInt16: {
        ViUInt16 v = static_cast<ViUInt16>(value);
        std::memcpy(out, &v, sizeof v);
        break;
    }
    case AttrType::Int16: {
        ViInt16 v = static_cast<ViInt16>(value);
        std::memcpy(out, &v, sizeof v);
        break;
    }
    case AttrType::UInt32: {
        ViUInt32 v = static_cast<ViUInt32>(value);
        std::memcpy(out, &v, sizeof v);
        break;
    }
    case AttrType::String:
        // Writes nothing: strings must go through storeAttrString.
        break;
    }
}

ViAttrState loadAttrValue(AttrType type, const void *in) {
    switch (type) {
    case AttrType::UInt8: {
        ViUInt8 v;
        std::memcpy(&v, in, sizeof v);
        return v;
    }
    case AttrType::Boolean:
    case AttrType::UInt16: {
        ViUInt16 v;
        std::memcpy(&v, in, sizeof v);
        return v;
    }
    case AttrType::Int16: {
        ViInt16 v;
        std::memcpy(&v, in, sizeof v);
        // Widening through intptr_t sign-extends, so a stored -1 (0xFFFF) loads back as all-ones
        // rather than 65535.
        return static_cast<ViAttrState>(static_cast<std::intptr_t>(v));
    }
    case AttrType::UInt32: {
        ViUInt32 v;
        std::memcpy(&v, in, sizeof v);
        return v;
    }
    case AttrType::String:
        // Strings cannot be read back this way and give 0.
        break;
    }
    return 0;
}

void storeAttrString(const std::string &text, void *out) {
    // copyText bounds the copy to VI_FIND_BUFLEN, so `out` must hold at least that many bytes.
    copyText(static_cast<char *>(out), VI_FIND_BUFLEN, text);
}

std::string attrName(ViAttr attr) {
    if (const AttrInfo *info = findAttr(attr)) return info->name;
    // 32 bytes hold "attr 0x" plus eight hex digits and the NUL; 0x3FFF1234 gives "attr
    // 0x3FFF1234".
    char buf[32];
    std::snprintf(buf, sizeof buf, "attr 0x%08X", static_cast<unsigned>(attr));
    return buf;
}

}  // namespace visa
}  // namespace zq
