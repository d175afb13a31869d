// Just enough JSON for zq5082 --json: values are written as text already.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/quantities.h"

namespace zqcli::json {

inline std::string string(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// JSON has no NaN or infinity: they are written as null.
inline std::string number(double value) {
    if (value != value || value > 1.7976931348623157e308 || value < -1.7976931348623157e308) return "null";
    return formatNumber(value);
}

inline std::string object(const std::vector<std::pair<std::string, std::string>> &fields) {
    std::string out = "{";
    for (const auto &f : fields) {
        if (out.size() > 1) out += ", ";
        out += string(f.first) + ": " + f.second;
    }
    return out + "}";
}

inline std::string array(const std::vector<std::string> &items) {
    std::string out = "[";
    for (const std::string &item : items) {
        if (out.size() > 1) out += ", ";
        out += item;
    }
    return out + "]";
}

}  // namespace zqcli::json
