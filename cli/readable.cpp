// The readable settings: freq 2.5GHz, sweep start 1GHz, rf on, sweep single.
#include "cli/app.h"
#include "cli/commands.h"

namespace zqcli {
namespace {

// A word that starts as a number does: "2.5GHz", "-10", "+.5", ".5".
bool startsWithDigit(const std::string &w) {
    std::size_t i = !w.empty() && (w[0] == '-' || w[0] == '+') ? 1 : 0;
    if (i < w.size() && w[i] == '.') ++i;
    return i < w.size() && w[i] >= '0' && w[i] <= '9';
}

}  // namespace

int runReadable(Session &s, const Readable &r, const Args &rest) {
    const std::string label = r.group + (r.item.empty() ? "" : " " + r.item);
    if (r.action) {
        if (!rest.empty()) return usage(s, label + " takes no value");
        const Function *f = findFunction(r.stem, Role::Exec);
        if (!f) return usage(s, std::string("this driver has no ") + r.stem);
        Result out;
        const int status = callFunction(s, *f, {}, &out);
        if (status == kOk) emit(s, "", {{"setting", label}, {"done", true}});
        return status;
    }
    const Function *query = findFunction(r.stem, Role::Query);
    const Function *set = findFunction(r.stem, Role::Set);
    if (!query || !set) return usage(s, std::string("this driver has no ") + r.stem);
    std::string clamped;
    if (!rest.empty()) {
        // A number and its unit may be two words (sweep start 1 GHz); two numbers are two values.
        std::string joined;
        std::size_t numbers = 0;
        for (const std::string &w : rest) {
            joined += (joined.empty() ? "" : " ") + w;
            if (startsWithDigit(w)) ++numbers;
        }
        if (joined.find_first_not_of(" \t") == std::string::npos)
            return usage(s, label + ": the value is empty (give none to read the setting)");
        if (numbers > 1)
            return usage(s, label + ": one value expected, not " + std::to_string(rest.size()) + " ('" + joined + "')");
        const Parsed p = parseQuantity(joined, r.quantity);
        if (!p.value) return usage(s, p.error);
        Result ignored;
        clamped = noteClamp(s, set->name, *p.value, r.quantity);
        // In the slot's unit, said: a time is never sent as a bare number.
        const int status = callFunction(s, *set, {formatNumber(*p.value) + unitOf(*set)}, &ignored);
        if (status != kOk) return status;
    }
    Result got;
    const int status = callFunction(s, *query, {}, &got);
    if (status != kOk) return status;
    const std::string text = formatQuantity(got.number, r.quantity);
    Json value = {{"setting", label}};
    value["value"] = r.quantity == Quantity::Switch ? Json(got.number != 0) : json::number(got.number);
    value["text"] = text;
    if (!clamped.empty()) value["clamped"] = clamped;
    emit(s, text, value);
    return kOk;
}

}  // namespace zqcli
