// zq5082 set NAME VALUE: any set function by its stem, the value in the unit of its slot.
#include "cli/app.h"

namespace zqcli {
namespace {

int run(Session &s, const Args &args) {
    if (args.empty()) return usage(s, "set NAME VALUE, e.g. set PowLev -10");
    int status = kOk;
    // Readable words of two (set sweep start 1GHz) name the setting as one name does.
    const bool twoWords = args.size() >= 3 && !findFunction(args[0], Role::Set) &&
                          findFunction(args[0] + " " + args[1], Role::Set);
    const Function *f =
        functionOrSuggest(s, twoWords ? args[0] + " " + args[1] : args[0], Role::Set, "set function", &status);
    if (!f) return status;
    Args values(args.begin() + (twoWords ? 2 : 1), args.end());
    // A number and its unit as two words (set FreqCw 2.5 GHz) are one value, as for the readable settings.
    if (values.size() == 2 && f->signature.numbers == 1 && !f->signature.text &&
        parseValue(*f, values[0] + values[1]).value)
        values = {values[0] + values[1]};
    const std::string unit = unitOf(*f);
    Json done = {{"set", f->stem}};
    std::string clamped;
    if (values.size() == 1 && f->signature.numbers == 1 && !f->signature.text) {
        const Parsed asked = parseValue(*f, values[0]);
        if (!asked.value) return usage(s, std::string(f->stem) + ": " + asked.error);
        done["value"] = json::number(*asked.value);
        if (!unit.empty()) done["unit"] = unit;
        clamped = noteClampInUnit(s, f->name, *asked.value, unit);
    } else if (values.size() == 1) {
        done["value"] = values[0];
    } else {
        done["values"] = values;
    }
    Result r;
    status = callFunction(s, *f, values, &r);
    if (status != kOk) return status;
    if (!clamped.empty()) done["clamped"] = clamped;
    emit(s, "", done);
    return kOk;
}

}  // namespace

extern const Command setCommand = {
    "set", {{"set NAME VALUE", "any set function by its stem: set FreqCw 2.5GHz"}},
    "  Calls the set function NAME (FreqCw, SetFreqCw, freqcw) with VALUE. A number\n"
    "  without a unit is in the unit of the setting (Hz, dBm, dB, %, rad); a unit of\n"
    "  the same kind converts (2.5GHz, -10dBm, 1us), one of another kind is refused;\n"
    "  plain numbers take k, M and G. A time needs its unit (set SwpsDwel 1ms), as\n"
    "  everywhere in this program. A switch takes on/off (set OutpStat on), a choice\n"
    "  its index or its text (set AlcBw 10kHz). NAME may also be the Python property\n"
    "  or the readable words (set frequency 2GHz). The driver clamps numbers to the\n"
    "  setting's limits, and says so.\n",
    run};

}  // namespace zqcli
