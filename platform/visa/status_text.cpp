/*
 * Builds a table of status value, name and text from ZQ_VI_STATUS_LIST and answers lookups by a
 * linear scan. statusName gives the name or null; describeStatus writes "NAME: text", or an
 * unknown-value message with a warning status.
 */
#include "platform/visa/status_text.h"

#include <cstdio>

namespace zq {
namespace visa {
namespace {

struct StatusText {
    ViStatus status;
    const char *name;
    const char *text;
};

#define ZQ_VI_STATUS_ROW(name, value, text) {static_cast<ViStatus>(value), #name, text},
const StatusText m_statusTexts[] = {ZQ_VI_STATUS_LIST(ZQ_VI_STATUS_ROW)};
#undef ZQ_VI_STATUS_ROW

const StatusText *findStatus(ViStatus status) {
    for (const StatusText &row : m_statusTexts) {
        if (row.status == status) return &row;
    }
    return nullptr;
}

}  // namespace

const char *statusName(ViStatus status) {
    const StatusText *row = findStatus(status);
    return row ? row->name : nullptr;
}

ViStatus describeStatus(ViStatus status, char *desc) {
    if (desc == nullptr) return VI_ERROR_INV_PARAMETER;
    if (const StatusText *row = findStatus(status)) {
        std::snprintf(desc, VI_FIND_BUFLEN, "%s: %s", row->name, row->text);
        return VI_SUCCESS;
    }
    // The buffer is taken as VI_FIND_BUFLEN bytes; e.g. status -1 prints 0xFFFFFFFF.
    std::snprintf(desc, VI_FIND_BUFLEN, "Unknown status value 0x%08X.", static_cast<unsigned>(status));
    return VI_WARN_UNKNOWN_STATUS;
}

}  // namespace visa
}  // namespace zq
