// What each declared attribute is: its value type (so viGetAttribute writes
// exactly that many bytes) and its name for the trace.
#ifndef ZQ_PLATFORM_VISA_ATTRIBUTES_H
#define ZQ_PLATFORM_VISA_ATTRIBUTES_H

#include <string>

#include "platform/visa/visa.h"

namespace zq {
namespace visa {

enum class AttrType { UInt8, Boolean, UInt16, Int16, UInt32, String };

struct AttrInfo {
    ViAttr attr;
    const char *name;
    AttrType type;
};

// nullptr for an attribute this layer does not declare.
const AttrInfo *findAttr(ViAttr attr);

// Bytes a viGetAttribute of this type writes (strings: up to 256).
std::size_t attrSize(AttrType type);

// Stores `value` as `type` at `out`, writing exactly attrSize(type) bytes
// (strings are not stored this way).
void storeAttrValue(AttrType type, ViAttrState value, void *out);

// Reads back what storeAttrValue wrote.
ViAttrState loadAttrValue(AttrType type, const void *in);

// Copies a string attribute into a 256-byte buffer, NUL-terminated, cut if longer.
void storeAttrString(const std::string &text, void *out);

// "VI_ATTR_TMO_VALUE", or "attr 0x3FFF1234" for an unknown one.
std::string attrName(ViAttr attr);

}  // namespace visa
}  // namespace zq

#endif
