#include "cli/commands.h"

#include "cli/suggest.h"

namespace zqcli {

const std::vector<Readable> &readables() {
    static const std::vector<Readable> table = {
        {"freq", "", "FreqCw", Quantity::Frequency, false, "CW frequency: freq [2.5GHz]"},
        {"power", "", "PowLev", Quantity::Power, false, "power level: power [-10dBm]"},
        {"rf", "", "OutpStat", Quantity::Switch, false, "RF output: rf [on|off]"},
        {"mod", "", "OutpModStat", Quantity::Switch, false, "modulation output: mod [on|off]"},
        {"alc", "", "PowAlcStat", Quantity::Switch, false, "levelling loop: alc [on|off]"},
        {"atten", "", "PowAtt", Quantity::Count, false, "attenuation in dB: atten [20]"},
        {"offset", "freq", "FreqOffs", Quantity::Frequency, false, "frequency offset: offset freq [1MHz]"},
        {"offset", "power", "PowOffs", Quantity::Power, false, "power offset: offset power [3dBm]"},
        {"am", "", "AmStat", Quantity::Switch, false, "amplitude modulation: am [on|off]"},
        {"am", "depth", "AmDepth", Quantity::Percent, false, "AM depth: am depth [30]"},
        {"am", "rate", "AmRate", Quantity::Frequency, false, "AM rate: am rate [1kHz]"},
        {"fm", "", "FmStat", Quantity::Switch, false, "frequency modulation: fm [on|off]"},
        {"fm", "dev", "FmDev", Quantity::Frequency, false, "FM deviation: fm dev [100kHz]"},
        {"fm", "rate", "FmRate", Quantity::Frequency, false, "FM rate: fm rate [1kHz]"},
        {"pm", "", "PmStat", Quantity::Switch, false, "phase modulation: pm [on|off]"},
        {"pm", "dev", "PmOffs", Quantity::Phase, false, "PM deviation: pm dev [1.5rad]"},
        {"pm", "rate", "PmRate", Quantity::Frequency, false, "PM rate: pm rate [1kHz]"},
        {"pulse", "", "PulmStat", Quantity::Switch, false, "pulse modulation: pulse [on|off]"},
        {"pulse", "width", "PulmWid", Quantity::Time, false, "pulse width: pulse width [1us]"},
        {"pulse", "period", "PulmPer", Quantity::Time, false, "pulse period: pulse period [10us]"},
        {"pulse", "delay", "PulmDelay", Quantity::Time, false, "pulse delay: pulse delay [0ns]"},
        {"sweep", "start", "SwpsFreqStar", Quantity::Frequency, false, "step sweep start: sweep start [1GHz]"},
        {"sweep", "stop", "SwpsFreqStop", Quantity::Frequency, false, "step sweep stop: sweep stop [2GHz]"},
        {"sweep", "points", "SwpsDots", Quantity::Count, false, "step sweep points: sweep points [101]"},
        {"sweep", "dwell", "SwpsDwel", Quantity::Time, false, "dwell per point: sweep dwell [1ms]"},
        {"sweep", "cont", "SwpCtrl", Quantity::Switch, false, "continuous sweeping: sweep cont [on|off]"},
        {"sweep", "single", "ExecSwpSing", Quantity::Number, true, "one sweep now: sweep single"},
    };
    return table;
}

const Readable *findReadable(const std::vector<std::string> &words, std::size_t *used) {
    if (words.empty()) return nullptr;
    if (words.size() >= 2) {
        for (const Readable &r : readables()) {
            if (equalNoCase(words[0], r.group) && equalNoCase(words[1], r.item)) {
                *used = 2;
                return &r;
            }
        }
    }
    for (const Readable &r : readables()) {
        if (equalNoCase(words[0], r.group) && *r.item == '\0') {
            *used = 1;
            return &r;
        }
    }
    return nullptr;
}

}  // namespace zqcli
