// JSON for zq5082 --json: values are built as nlohmann::ordered_json (fields in
// the order they are added) and written on one line.
#pragma once

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

namespace zqcli {

using Json = nlohmann::ordered_json;

namespace json {

// JSON has no NaN or infinity: they are written as null. A whole number is
// written without a fraction (2500000000, not 2500000000.0).
inline Json number(double value) {
    if (!std::isfinite(value)) return nullptr;
    if (value == std::floor(value) && std::fabs(value) < 9007199254740992.0) return static_cast<long long>(value);
    return value;
}

// One line; bytes that are not UTF-8 (an instrument's reply may hold any) become U+FFFD.
inline std::string dump(const Json &value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace json
}  // namespace zqcli
