// Names and texts of the VISA statuses this layer declares.
#ifndef ZQ_PLATFORM_VISA_STATUS_TEXT_H
#define ZQ_PLATFORM_VISA_STATUS_TEXT_H

#include "platform/visa/visa.h"

namespace zq {
namespace visa {

// "VI_ERROR_TMO", or nullptr for a status this layer does not declare.
const char *statusName(ViStatus status);

// Writes "NAME: text" (at most 255 characters and a NUL) into desc, which holds
// VI_FIND_BUFLEN bytes. Returns VI_SUCCESS, or VI_WARN_UNKNOWN_STATUS with a
// generic text for an undeclared status; VI_ERROR_INV_PARAMETER for a null desc.
ViStatus describeStatus(ViStatus status, char *desc);

}  // namespace visa
}  // namespace zq

#endif
