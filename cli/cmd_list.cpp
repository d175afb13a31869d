// zq5082 list load FILE.csv | list show: the list sweep.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "ZQ5082drive.h"
#include "cli/app.h"
#include "cli/list_file.h"

namespace zqcli {
namespace {

// The progress bar is drawn only when stderr is a terminal, so redirected output gets no
// carriage-return lines.
bool stderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// State shared by load and the onDelay callback, which takes only the seconds; load resets it
// before each list.
struct Progress {
    bool shown = false;
    bool wait = true;
    int lines = 0;
};
Progress m_progress;

// The driver pauses one second after each list line; on a terminal the pause
// draws a bar of the three lines while it waits.
void onDelay(double seconds) {
    // Each call is one list line, so lines counts 1, 2, 3 through a load.
    ++m_progress.lines;
    const int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        // With wait off (the simulator) nothing sleeps, but the bar is still drawn.
        if (m_progress.wait) std::this_thread::sleep_for(std::chrono::duration<double>(seconds / steps));
        if (m_progress.shown) {
            const int done = ((m_progress.lines - 1) * steps + i) * 30 / (3 * steps);
            std::fprintf(stderr, "\r[%-30s] list line %d of 3", std::string(static_cast<std::size_t>(done), '#').c_str(),
                         m_progress.lines > 3 ? 3 : m_progress.lines);
            std::fflush(stderr);
        }
    }
}

// The points of the lists sent that the instrument holds otherwise (it clamps
// a value beyond its range), a line each: "point 2: frequency 9 GHz was sent,
// the instrument holds 6 GHz". None when the lists do not read back.
std::vector<std::string> pointsNotTaken(Session &s, const std::vector<const std::vector<double> *> &sent) {
    // Three parallel arrays indexed by column, so sent must come in the same order: frequency,
    // power, dwell.
    const char *lists[] = {"QurSwplListFreq", "QurSwplListPow", "QurSwplListDwell"};
    const char *names[] = {"frequency", "power", "dwell"};
    const Quantity kinds[] = {Quantity::Frequency, Quantity::Power, Quantity::Time};
    std::vector<std::string> out;
    for (std::size_t c = 0; c < 3; ++c) {
        const Function *f = findFunction(lists[c], Role::Query);
        Result held;
        std::string error;
        // A list query that is missing, fails or reports an error skips that column entirely
        // instead of failing.
        if (!f || invoke(*f, s.handle, {}, &held, &error) != 0 || !error.empty()) continue;
        const std::vector<double> &values = *sent[c];
        // Only the points both lists hold are compared.
        for (std::size_t i = 0; i < values.size() && i < held.list.size(); ++i) {
            const double v = values[i], h = held.list[i];
            // Uses a relative tolerance of 1e-9: 1 GHz against 1 GHz + 0.5 Hz counts as equal, and
            // two zeros count as equal.
            if (std::fabs(v - h) <= 1e-9 * std::max(std::fabs(v), std::fabs(h))) continue;
            out.push_back("point " + std::to_string(i + 1) + ": " + names[c] + " " + formatQuantity(v, kinds[c]) +
                          " was sent, the instrument holds " + formatQuantity(h, kinds[c]));
            // After 20 differences, one more line says there may be others and the scan stops.
            if (out.size() == 20) {
                out.push_back("(and perhaps more points: zq5082 list show lists them all)");
                return out;
            }
        }
    }
    return out;
}

// The whole file is read and checked before the instrument opens, so a bad file sends nothing and
// needs no resource.
int load(Session &s, const std::string &path) {
    std::vector<double> f, p, d;
    std::string error;
    if (!readListFile(path, &f, &p, &d, &error)) return usage(s, error);
    const int open = needInstrument(s);
    if (open != kOk) return open;
    // Entries already queued are cleared here, so the check after the load sees only what this
    // list caused.
    beforeSending(s);
    m_progress = Progress{};
    m_progress.shown = stderrIsTerminal() && !s.options.json;
    // An instrument takes its time over each line; the simulator that started
    // this program (zq5082-sim --run, or --sim) takes a list at once.
    m_progress.wait = !simulatorStarted(s);
    // The handler is set only around the one driver call and removed before any return, so later
    // pauses in the driver draw no bar.
    SetDelayHandler(onDelay);
    const long result = ZQ5082_SetListSwepPara(s.handle, f.data(), p.data(), d.data(), static_cast<long>(f.size()));
    SetDelayHandler(nullptr);
    if (m_progress.shown) std::fprintf(stderr, "\n");
    // The library's cause names a point it refused.
    if (result != 0) return fail(s, "list load", result, failureCause(s.handle));
    // The instrument's verdict comes before the report of success; a refusal
    // names the points the instrument holds otherwise than sent.
    const int checked = checkInstrument(s, kOk, [&] { return pointsNotTaken(s, {&f, &p, &d}); });
    if (checked != kOk) return checked;
    emit(s, std::to_string(f.size()) + " points loaded", {{"points", f.size()}});
    return kOk;
}

// For each column, reads the point count, then the list, and keeps its first count values.
int show(Session &s) {
    const char *counts[] = {"QurSwplGetFreq", "QurSwplGetPowoffs", "QurSwplGetDwel"};
    const char *lists[] = {"QurSwplListFreq", "QurSwplListPow", "QurSwplListDwell"};
    std::vector<double> columns[3];
    for (int i = 0; i < 3; ++i) {
        double n = 0;
        int status = queryNumber(s, counts[i], &n);
        if (status != kOk) return status;
        const Function *f = findFunction(lists[i], Role::Query);
        if (!f) return usage(s, std::string("this driver has no ") + lists[i]);
        Result r;
        status = callFunction(s, *f, {}, &r);
        if (status != kOk) return status;
        // The count is clamped to 0 through ZQ5082_LIST_POINTS and then to the list's length: a
        // count of 5 against 1601 values keeps 5, and a negative count keeps none.
        const std::size_t points = n < 0 ? 0 : n > ZQ5082_LIST_POINTS ? ZQ5082_LIST_POINTS : static_cast<std::size_t>(n);
        columns[i].assign(r.list.begin(), r.list.begin() + static_cast<std::ptrdiff_t>(std::min(points, r.list.size())));
    }
    // Columns may differ in length; the table runs to the longest one and shows '-' where a column
    // has no value.
    const std::size_t rows = std::max({columns[0].size(), columns[1].size(), columns[2].size()});
    // With --json the result is three arrays by column, not rows.
    if (s.options.json) {
        const char *names[] = {"frequency", "power", "dwell"};
        Json fields = Json::object();
        for (int i = 0; i < 3; ++i) {
            Json values = Json::array();
            for (double v : columns[i]) values.push_back(json::number(v));
            fields[names[i]] = values;
        }
        emit(s, "", fields);
        return kOk;
    }
    // The table goes straight to stdout with printf, not through emit.
    std::printf("%5s  %16s  %12s  %12s\n", "point", "frequency", "power", "dwell");
    for (std::size_t i = 0; i < rows; ++i) {
        auto cell = [&](int c, Quantity q) {
            return i < columns[c].size() ? formatQuantity(columns[c][i], q) : std::string("-");
        };
        std::printf("%5zu  %16s  %12s  %12s\n", i + 1, cell(0, Quantity::Frequency).c_str(),
                    cell(1, Quantity::Power).c_str(), cell(2, Quantity::Time).c_str());
    }
    return kOk;
}

int run(Session &s, const Args &args) {
    // Any other word or count of words is a usage error.
    if (args.size() == 2 && args[0] == "load") return load(s, args[1]);
    if (args.size() == 1 && args[0] == "show") return show(s);
    return usage(s, "list load FILE.csv | list show");
}

}  // namespace

extern const Command listCommand = {
    "list",
    {{"list load FILE.csv", "a list sweep: frequency, power, dwell per line (up to 1601)"},
     {"list show", "the instrument's list"}},
    "  load sends a list sweep: one point per line, frequency,power,dwell, 2 to 1601\n"
    "  points: 1GHz,-10dBm,1ms. Tabs or ';' may separate the fields instead, with\n"
    "  decimal commas (1,5GHz;-10,5;1ms), and empty columns after the third are\n"
    "  skipped. A frequency without a unit is in Hz, a power in dBm;\n"
    "  a dwell needs its unit, or a header naming the columns' units:\n"
    "  frequency (GHz), power (dBm), dwell (ms). Blank lines and lines starting\n"
    "  with # are skipped anywhere; a first line with no number in it is the header.\n"
    "  Any other line that does not read refuses the file, naming line and field,\n"
    "  and nothing is sent. A line may hold 1024 characters, a field 64. The instrument gets a\n"
    "  second after each of the three list lines; a terminal shows the progress.\n"
    "  A list the instrument refuses names each point it holds otherwise than sent.\n"
    "  show prints the instrument's list, point by point.\n",
    run};

}  // namespace zqcli
