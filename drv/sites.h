// The error-stack sites of the command functions and their forwarders. Each
// row of drv/families.def has an index; its API function records
// kApiSiteBase + index and its forwarder kForwarderSiteBase + index as the
// line, so two functions never share a site and a forwarder's own guard is
// told from its function's. The bases lie above every fixed line the driver
// module records elsewhere.
#pragma once

#include "drv/rows.h"

namespace zq::registry::sites {

// The rows of the settings declared whole (rows/settings.def) take their
// sites after all others, wherever their family puts them: a new setting
// moves no other function's site.
enum class Row : int {
#define ZQ_ROW(name, ...) name,
#pragma push_macro("ZQ_ROWS_ADDED_TO")
#undef ZQ_ROWS_ADDED_TO
#define ZQ_ROWS_ADDED_TO(name)
#include "drv/families.def"
#pragma pop_macro("ZQ_ROWS_ADDED_TO")
    ZQ_SETTING_ROWS(ZQ_SR_ANY_FAMILY, ~)
#undef ZQ_ROW
    Count
};

inline constexpr int kApiSiteBase = 20000;
inline constexpr int kForwarderSiteBase = 30000;
static_assert(static_cast<int>(Row::Count) < kForwarderSiteBase - kApiSiteBase, "the site ranges overlap");

constexpr int apiSite(Row row) { return kApiSiteBase + static_cast<int>(row); }
constexpr int forwarderSite(Row row) { return kForwarderSiteBase + static_cast<int>(row); }

}  // namespace zq::registry::sites

// The site of the row `name`'s API function, for the rows' bodies.
#define ZQ_SITE(name) zq::registry::sites::apiSite(zq::registry::sites::Row::name)
