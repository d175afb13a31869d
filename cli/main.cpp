// zq5082: the driver from a shell. Every command goes through the public
// functions of the shared library, as any user program does.
#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include "common/command_line.h"
#else
#include <iconv.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "ZQ5082drive.h"
#include "cli/commands.h"
#include "cli/describe.h"
#include "cli/functions.h"
#include "cli/instrument_checks.h"
#include "cli/json.h"
#include "cli/list_file.h"
#include "cli/panel.h"
#include "cli/quantities.h"
#include "cli/settings.h"
#include "cli/version.h"
#include "platform/visa/message_units.h"

namespace zqcli {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: zq5082 [-r RESOURCE | --sim] [--trace FILE] [--json] [--timeout MS] [--no-check] COMMAND ...\n"
    "       zq5082 --version\n"
    "\n"
    "The instrument is RESOURCE (or $ZQ5082_RESOURCE), e.g. TCPIP0::192.168.1.100::5025::SOCKET;\n"
    "--sim runs the command against zq5082-sim on a free port. The options may come\n"
    "anywhere on the line (zq5082 idn --json); after `--` every word is the command's.\n"
    "--timeout MS (or $ZQ5082_TIMEOUT) bounds each reply, 30000 ms by default.\n"
    "After a command that sends to the instrument, its error queue is read: a new\n"
    "entry there is a failure (exit 1); --no-check leaves the queue alone.\n"
    "\n"
    "commands:\n"
    "  idn                         the identity\n"
    "  errors                      drain the instrument's error queue\n"
    "  status                      the status registers, decoded\n"
    "  freq [VALUE]                and the other readable settings (zq5082 help readable)\n"
    "  get NAME                    any query by its stem: get FreqCw\n"
    "  set NAME VALUE              any set function by its stem: set PowLev -10\n"
    "  exec NAME                   any action: exec Cls, exec PowSear\n"
    "  functions                   every command function the driver has\n"
    "  describe NAME               what a command function does, takes and returns\n"
    "  list load FILE.csv          a list sweep: frequency, power, dwell per line (up to 1601)\n"
    "  list show                   the instrument's list\n"
    "  settings snapshot FILE      read the instrument's whole setup and save it\n"
    "  settings apply FILE         send a saved setup to the instrument\n"
    "  settings diff FILE          what differs between the instrument and a saved setup\n"
    "  settings show [FILE]        a saved setup, or the instrument's\n"
    "  settings create FILE        an init file of the driver's default settings\n"
    "  panel [--port P] [--open]   every setting in a browser page (zq5082 help panel)\n"
    "  discover --lan HOST[:PORT] | --gpib BOARD:ADDR | --usb | --vxi\n"
    "  scpi \"COMMAND\"              send a command; a query prints its reply\n"
    "  help [COMMAND]\n"
    "\n"
    "Exit status: 0 done, 1 the instrument or the driver failed, 2 a usage error\n"
    "(settings diff: 0 equal, 1 different, 2 trouble).\n";

struct Options {
    std::string resource;
    bool sim = false;
    bool json = false;
    bool noCheck = false;
    std::string trace;
    std::string timeout;
};

struct Session {
    Options options;
    unsigned long handle = 0;
    bool open = false;
    bool sent = false;  // something went to the instrument: its error queue is read at the end
    std::string lastPopup;
};

Session *m_session = nullptr;

#if defined(_WIN32)
int setenv(const char *name, const char *value, int) { return _putenv_s(name, value); }
bool stderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

std::string fromGbk(const std::string &text) {
    if (text.empty()) return text;
    const int n = ::MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return text;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(936, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    const int m = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    if (m <= 0) return text;
    std::string out(static_cast<std::size_t>(m), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
    return out;
}
#else
bool stderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::string fromGbk(const std::string &text) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out(text.size() * 3 + 4, '\0');
    char *in = const_cast<char *>(text.data());
    std::size_t inLeft = text.size();
    char *o = &out[0];
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) break;
            ++in;
            --inLeft;  // an undecodable byte is dropped
        }
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}
#endif

// The driver's pop-ups explain a failure in the function's own words; they
// join the error message instead of going to stderr on their own.
int onPopup(const char *title, const char *message) {
    if (m_session) m_session->lastPopup = fromGbk(title ? title : "") + ": " + fromGbk(message ? message : "");
    return 0;
}

std::string errorText(long code) {
    char text[256] = "";
    SmartGetErrorInfo(code, text);
    return fromGbk(text);
}

// What the VISA layer knows of why an open (handle 0) or a session's I/O failed.
std::string failureCause(unsigned long handle) {
    char text[512] = "";
    if (ZQ5082_GetFailureCause(handle, text, sizeof text) != 0) return "";
    return text;
}

bool isVisaError(long code) { return code <= -1073741824L; }  // 0xBFFF.... as a 32-bit status

int fail(Session &s, const std::string &what, long code, const std::string &cause = "") {
    std::string why = cause;
    if (why.empty() && s.open && isVisaError(code)) why = failureCause(s.handle);
    std::string message = what + ": " + std::to_string(code) + " " + errorText(code);
    if (!why.empty()) message += " (cause: " + why + ")";
    if (!s.lastPopup.empty()) message += " (" + s.lastPopup + ")";
    if (s.options.json) {
        std::vector<std::pair<std::string, std::string>> fields = {
            {"what", json::string(what)}, {"code", std::to_string(code)}, {"text", json::string(errorText(code))}};
        if (!why.empty()) fields.push_back({"cause", json::string(why)});
        std::fprintf(stderr, "%s\n", json::object({{"error", json::object(fields)}}).c_str());
    } else {
        std::fprintf(stderr, "zq5082: %s\n", message.c_str());
    }
    return kFailed;
}

int usage(const std::string &why) {
    std::fprintf(stderr, "zq5082: %s\n(zq5082 --help tells more)\n", why.c_str());
    return kUsage;
}

// Before the first thing sent, entries already in the error queue are shown
// and taken out, so that only what this command causes counts against it.
void beforeSending(Session &s) {
    if (s.sent || s.options.noCheck || !s.open) {
        s.sent = s.sent || s.open;
        return;
    }
    s.sent = true;
    std::vector<std::string> queued;
    drainInstrumentErrors(s.handle, &queued);
    for (const std::string &e : queued)
        std::fprintf(stderr, "zq5082: already in the instrument's error queue: %s\n", e.c_str());
}

// After a command that sent something: a new entry in the instrument's error
// queue is a failure of the command.
int checkInstrument(Session &s, int status) {
    if (!s.sent || s.options.noCheck || !s.open) return status;
    std::vector<std::string> entries;
    const long result = drainInstrumentErrors(s.handle, &entries);
    if (result != 0) return status == kOk ? fail(s, "reading the instrument's error queue", result) : status;
    if (entries.empty()) return status;
    if (s.options.json) {
        std::vector<std::string> items;
        for (const std::string &e : entries) items.push_back(json::string(e));
        std::fprintf(stderr, "%s\n", json::object({{"instrument_errors", json::array(items)}}).c_str());
    } else {
        for (const std::string &e : entries) std::fprintf(stderr, "zq5082: instrument error: %s\n", e.c_str());
        std::fprintf(stderr, "zq5082: the instrument refused what was sent (--no-check skips this test)\n");
    }
    return kFailed;
}

// Opens the instrument once, for the commands that talk to it.
long openInstrument(Session &s) {
    if (s.open) return 0;
    if (s.options.resource.empty()) return -10022;
    std::vector<char> name(s.options.resource.begin(), s.options.resource.end());
    name.push_back('\0');
    const long result = ZQ5082_init(name.data(), 0, 0, &s.handle);
    if (result == 0) s.open = true;
    return result;
}

int needInstrument(Session &s) {
    if (s.options.resource.empty())
        return usage("no instrument: give -r RESOURCE, set ZQ5082_RESOURCE, or use --sim");
    const long result = openInstrument(s);
    if (result == 0) return kOk;
    // The cause reads "RESOURCE: why"; the message names the resource already.
    std::string cause = isVisaError(result) ? failureCause(0) : "";
    if (cause.rfind(s.options.resource + ": ", 0) == 0) cause = cause.substr(s.options.resource.size() + 2);
    return fail(s, "open " + s.options.resource, result, cause);
}

void print(Session &s, const std::string &name, const std::string &text, const std::string &jsonValue) {
    if (s.options.json) {
        std::printf("%s\n", json::object({{name, jsonValue}}).c_str());
    } else {
        std::printf("%s\n", text.c_str());
    }
}

// ---- any command function ----

int callFunction(Session &s, const Function &f, const std::vector<std::string> &values, Result *out) {
    if (f.handle) {
        const int open = needInstrument(s);
        if (open != kOk) return open;
        if (f.role != Role::Query) beforeSending(s);
    }
    std::string error;
    const long result = invoke(f, s.handle, values, out, &error);
    if (!error.empty()) return usage(error);
    return result == 0 ? kOk : fail(s, f.name, result);
}

// Says so on stderr when the driver is going to clamp a value; the note for the JSON.
// The limits are the store's once the instrument is open.
std::string noteClamp(Session &s, const std::string &function, double value, Quantity kind) {
    if (openInstrument(s) != 0) return "";  // the call itself reports the failure
    const std::optional<Limits> limits = slotLimits(function);
    if (!limits) return "";
    const std::string note = clampNote(value, *limits, kind);
    if (!note.empty()) std::fprintf(stderr, "zq5082: %s\n", note.c_str());
    return note;
}

int cmdGet(Session &s, const std::vector<std::string> &args) {
    if (args.size() != 1) return usage("get NAME: one name, e.g. get FreqCw");
    const Function *f = findFunction(args[0], Role::Query);
    if (!f) return usage("no query named '" + args[0] + "' (zq5082 functions lists them)");
    Result r;
    const int status = callFunction(s, *f, {}, &r);
    if (status == kOk) print(s, f->stem, r.text, r.json);
    return status;
}

int cmdSet(Session &s, const std::vector<std::string> &args) {
    if (args.empty()) return usage("set NAME VALUE, e.g. set PowLev -10");
    const Function *f = findFunction(args[0], Role::Set);
    if (!f) return usage("no set function named '" + args[0] + "' (zq5082 functions lists them)");
    Result r;
    if (args.size() == 2) {
        const Parsed asked = parseQuantity(args[1], Quantity::Number);
        if (asked.value) noteClamp(s, f->name, *asked.value, Quantity::Number);
    }
    return callFunction(s, *f, std::vector<std::string>(args.begin() + 1, args.end()), &r);
}

int cmdExec(Session &s, const std::vector<std::string> &args) {
    if (args.size() != 1) return usage("exec NAME, e.g. exec Cls");
    const Function *f = findFunction(args[0], Role::Exec);
    if (!f) return usage("no action named '" + args[0] + "' (zq5082 functions lists them)");
    Result r;
    return callFunction(s, *f, {}, &r);
}

int cmdFunctions(Session &s, const std::vector<std::string> &) {
    std::vector<std::string> items;
    for (const Function &f : functions()) {
        if (s.options.json) {
            items.push_back(json::object({{"name", json::string(f.name)},
                                          {"role", json::string(roleName(f.role))},
                                          {"parameters", json::string(f.params)}}));
        } else {
            std::printf("%-28s %-6s %s\n", f.name, roleName(f.role), f.params);
        }
    }
    if (s.options.json) std::printf("%s\n", json::array(items).c_str());
    return kOk;
}

// ---- readable settings ----

int cmdReadable(Session &s, const Readable &r, const std::vector<std::string> &rest) {
    if (r.action) {
        if (!rest.empty()) return usage(std::string(r.group) + " " + r.item + " takes no value");
        const Function *f = findFunction(r.stem, Role::Exec);
        if (!f) return usage(std::string("this driver has no ") + r.stem);
        Result out;
        return callFunction(s, *f, {}, &out);
    }
    const Function *query = findFunction(r.stem, Role::Query);
    const Function *set = findFunction(r.stem, Role::Set);
    if (!query || !set) return usage(std::string("this driver has no ") + r.stem);
    std::string clamped;
    if (!rest.empty()) {
        std::string joined;
        for (const std::string &w : rest) joined += (joined.empty() ? "" : " ") + w;
        const Parsed p = parseQuantity(joined, r.quantity);
        if (!p.value) return usage(p.error);
        Result ignored;
        clamped = noteClamp(s, set->name, *p.value, r.quantity);
        const int status = callFunction(s, *set, {formatNumber(*p.value)}, &ignored);
        if (status != kOk) return status;
    }
    Result got;
    const int status = callFunction(s, *query, {}, &got);
    if (status != kOk) return status;
    const std::string label = std::string(r.group) + (*r.item ? std::string(" ") + r.item : "");
    if (s.options.json) {
        std::vector<std::pair<std::string, std::string>> fields = {
            {"setting", json::string(label)},
            {"value", r.quantity == Quantity::Switch ? (got.number != 0 ? "true" : "false") : json::number(got.number)},
            {"text", json::string(formatQuantity(got.number, r.quantity))}};
        if (!clamped.empty()) fields.push_back({"clamped", json::string(clamped)});
        std::printf("%s\n", json::object(fields).c_str());
    } else {
        std::printf("%s\n", formatQuantity(got.number, r.quantity).c_str());
    }
    return kOk;
}

// ---- identity, errors, status ----

int queryText(Session &s, const char *name, std::string *out) {
    const Function *f = findFunction(name, Role::Query);
    if (!f) return usage(std::string("this driver has no ") + name);
    Result r;
    const int status = callFunction(s, *f, {}, &r);
    *out = r.text;
    return status;
}

int queryNumber(Session &s, const char *name, double *out) {
    const Function *f = findFunction(name, Role::Query);
    if (!f) return usage(std::string("this driver has no ") + name);
    Result r;
    const int status = callFunction(s, *f, {}, &r);
    *out = r.number;
    return status;
}

int cmdIdn(Session &s, const std::vector<std::string> &args) {
    if (!args.empty()) return usage("idn takes no value");
    std::string idn;
    const int status = queryText(s, "QurIdn", &idn);
    if (status == kOk) print(s, "idn", idn, json::string(idn));
    return status;
}

int cmdErrors(Session &s, const std::vector<std::string> &args) {
    if (!args.empty()) return usage("errors takes no value");
    const int open = needInstrument(s);
    if (open != kOk) return open;
    std::vector<std::string> lines;
    // The queue holds a bounded number of entries; this stops even if it never empties.
    for (int i = 0; i < 100; ++i) {
        char reply[512] = "";
        const long result = ZQ5082_SendScpi(s.handle, ":SYSTem:ERRor?", reply, sizeof reply);
        if (result != 0) return fail(s, "errors", result);
        const std::string line = reply;
        if (line.rfind("0,", 0) == 0 || line.rfind("+0,", 0) == 0 || line.empty()) break;
        lines.push_back(line);
    }
    if (s.options.json) {
        std::vector<std::string> items;
        for (const std::string &l : lines) items.push_back(json::string(l));
        std::printf("%s\n", json::object({{"errors", json::array(items)}}).c_str());
    } else if (lines.empty()) {
        std::printf("no errors\n");
    } else {
        for (const std::string &l : lines) std::printf("%s\n", l.c_str());
    }
    return kOk;
}

struct Bit {
    int bit;
    const char *name;
};

std::string decode(unsigned long value, const std::vector<Bit> &bits) {
    std::string out;
    for (int b = 0; b < 16; ++b) {
        if (!(value & (1ul << b))) continue;
        const char *name = nullptr;
        for (const Bit &known : bits) {
            if (known.bit == b) name = known.name;
        }
        out += (out.empty() ? "" : ", ") + (name ? std::string(name) : "bit " + std::to_string(b));
    }
    return out.empty() ? "-" : out;
}

int cmdStatus(Session &s, const std::vector<std::string> &args) {
    if (!args.empty()) return usage("status takes no value");
    static const std::vector<Bit> stb = {{2, "error queue"}, {3, "questionable"}, {4, "message available"},
                                         {5, "event status"}, {6, "service request"}, {7, "operation"}};
    static const std::vector<Bit> esr = {{0, "operation complete"}, {1, "request control"}, {2, "query error"},
                                         {3, "device error"},       {4, "execution error"}, {5, "command error"},
                                         {6, "user request"},       {7, "power on"}};
    struct Register {
        const char *label;
        const char *query;
        const std::vector<Bit> *bits;
    } registers[] = {
        {"status byte", "QurStb", &stb},
        {"event status", nullptr, &esr},
        {"questionable condition", "QurStatQuesCond", nullptr},
        {"questionable event", "QurStatQuesEven", nullptr},
        {"operation condition", "QurStatOperCond", nullptr},
        {"operation event", "QurStatOperEven", nullptr},
    };
    std::vector<std::pair<std::string, std::string>> fields;
    for (const Register &r : registers) {
        double value = 0;
        if (r.query) {
            const int status = queryNumber(s, r.query, &value);
            if (status != kOk) return status;
        } else {
            // The event status register comes as text and is cleared by reading it.
            std::string text;
            const int status = queryText(s, "QurEsr", &text);
            if (status != kOk) return status;
            value = std::strtod(text.c_str(), nullptr);
        }
        const unsigned long bits = static_cast<unsigned long>(value) & 0xffffffffu;
        const std::string decoded = decode(bits, r.bits ? *r.bits : std::vector<Bit>{});
        if (s.options.json) {
            fields.push_back({r.label, json::object({{"value", std::to_string(bits)}, {"set", json::string(decoded)}})});
        } else {
            std::printf("%-24s %6lu  %s\n", r.label, bits, decoded.c_str());
        }
    }
    if (s.options.json) std::printf("%s\n", json::object(fields).c_str());
    return kOk;
}

// ---- lists ----

struct Progress {
    bool shown = false;
    bool wait = true;
    int lines = 0;
};
Progress m_progress;

// The driver pauses one second after each list line; on a terminal the pause
// draws a bar of the three lines while it waits.
void onDelay(double seconds) {
    ++m_progress.lines;
    const int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        if (m_progress.wait) std::this_thread::sleep_for(std::chrono::duration<double>(seconds / steps));
        if (m_progress.shown) {
            const int done = ((m_progress.lines - 1) * steps + i) * 30 / (3 * steps);
            std::fprintf(stderr, "\r[%-30s] list line %d of 3", std::string(static_cast<std::size_t>(done), '#').c_str(),
                         m_progress.lines > 3 ? 3 : m_progress.lines);
            std::fflush(stderr);
        }
    }
}

int cmdList(Session &s, const std::vector<std::string> &args) {
    if (args.size() == 2 && args[0] == "load") {
        std::vector<double> f, p, d;
        std::string error;
        if (!readListFile(args[1], &f, &p, &d, &error)) return usage(error);
        const int open = needInstrument(s);
        if (open != kOk) return open;
        beforeSending(s);
        m_progress.shown = stderrIsTerminal() && !s.options.json;
        // An instrument takes its time over each line; the simulator that started
        // this program (zq5082-sim --run, or --sim) takes a list at once.
        const char *simPort = std::getenv("ZQ5082_SIM_PORT");
        m_progress.wait = !(simPort && s.options.resource == std::string("TCPIP0::127.0.0.1::") + simPort + "::SOCKET");
        SetDelayHandler(onDelay);
        const long result = ZQ5082_SetListSwepPara(s.handle, f.data(), p.data(), d.data(), static_cast<long>(f.size()));
        SetDelayHandler(nullptr);
        if (m_progress.shown) std::fprintf(stderr, "\n");
        if (result != 0) return fail(s, "list load", result);
        // The instrument's verdict comes before the report of success.
        const int checked = checkInstrument(s, kOk);
        s.sent = false;
        if (checked != kOk) return checked;
        print(s, "points", std::to_string(f.size()) + " points loaded", std::to_string(f.size()));
        return kOk;
    }
    if (args.size() == 1 && args[0] == "show") {
        const char *counts[] = {"QurSwplGetFreq", "QurSwplGetPowoffs", "QurSwplGetDwel"};
        const char *lists[] = {"QurSwplListFreq", "QurSwplListPow", "QurSwplListDwell"};
        std::vector<double> columns[3];
        for (int i = 0; i < 3; ++i) {
            double n = 0;
            int status = queryNumber(s, counts[i], &n);
            if (status != kOk) return status;
            const Function *f = findFunction(lists[i], Role::Query);
            Result r;
            status = callFunction(s, *f, {}, &r);
            if (status != kOk) return status;
            const std::size_t points = n < 0 ? 0 : n > ZQ5082_LIST_POINTS ? ZQ5082_LIST_POINTS : static_cast<std::size_t>(n);
            columns[i].assign(r.list.begin(), r.list.begin() + static_cast<std::ptrdiff_t>(std::min(points, r.list.size())));
        }
        const std::size_t rows = std::max({columns[0].size(), columns[1].size(), columns[2].size()});
        if (s.options.json) {
            std::vector<std::string> names = {"frequency", "power", "dwell"};
            std::vector<std::pair<std::string, std::string>> fields;
            for (int i = 0; i < 3; ++i) {
                std::vector<std::string> values;
                for (double v : columns[i]) values.push_back(json::number(v));
                fields.push_back({names[static_cast<std::size_t>(i)], json::array(values)});
            }
            std::printf("%s\n", json::object(fields).c_str());
            return kOk;
        }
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
    return usage("list load FILE.csv | list show");
}

// ---- settings ----

int cmdSettings(Session &s, const std::vector<std::string> &args) {
    SettingsContext c;
    c.json = s.options.json;
    c.hasInstrument = !s.options.resource.empty();
    const char *simPort = std::getenv("ZQ5082_SIM_PORT");
    c.simulatorStarted = simPort && s.options.resource == std::string("TCPIP0::127.0.0.1::") + simPort + "::SOCKET";
    c.open = [&s](unsigned long *handle) {
        const int status = needInstrument(s);
        *handle = s.handle;
        return status;
    };
    c.fail = [&s](const std::string &what, long code) { return fail(s, what, code); };
    c.usage = [](const std::string &why) { return usage(why); };
    c.fromGbk = [](const std::string &text) { return fromGbk(text); };
    return runSettings(c, args);
}

int cmdPanel(Session &s, const std::vector<std::string> &args) {
    PanelContext c;
    c.open = [&s](unsigned long *handle) { const int status = needInstrument(s); *handle = s.handle; return status; };
    c.fromGbk = [](const std::string &text) { return fromGbk(text); };
    const char *simPort = std::getenv("ZQ5082_SIM_PORT");
    c.simulatorStarted = simPort && s.options.resource == std::string("TCPIP0::127.0.0.1::") + simPort + "::SOCKET";
    return panelCommand(c, args, std::cout, std::cerr);
}

// ---- discovery, raw SCPI ----

int cmdDiscover(Session &s, const std::vector<std::string> &args) {
    if (args.empty()) return usage("discover --lan HOST[:PORT] | --gpib BOARD:ADDR | --usb | --vxi");
    long result = 0;
    std::string found;  // the resource name to use with -r, where the search knows it
    std::string what = "discover " + args[0];
    if (args[0] == "--lan" && args.size() == 2) {
        // HOST, HOST:PORT or [IPv6]:PORT; the port defaults to 5025.
        std::string host = args[1];
        std::string portText;
        if (!host.empty() && host[0] == '[') {
            const std::size_t close = host.find(']');
            if (close == std::string::npos) return usage("bad address '" + args[1] + "'");
            const std::string rest = host.substr(close + 1);
            host = host.substr(1, close - 1);
            if (!rest.empty()) {
                if (rest[0] != ':') return usage("bad address '" + args[1] + "'");
                portText = rest.substr(1);
            }
        } else {
            const std::size_t colon = host.find(':');
            if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
                portText = host.substr(colon + 1);
                host = host.substr(0, colon);
            }
        }
        int port = 5025;
        if (!portText.empty()) {
            const Parsed p = parseQuantity(portText, Quantity::Count);
            if (!p.value || *p.value < 1 || *p.value > 65535) return usage("bad port in '" + args[1] + "'");
            port = static_cast<int>(*p.value);
        }
        std::vector<char> name(host.begin(), host.end());
        name.push_back('\0');
        result = SearchSignalGenTcp(name.data(), port);
        const bool v6 = host.find(':') != std::string::npos;
        found = "TCPIP0::" + (v6 ? "[" + host + "]" : host) + "::" + std::to_string(port) + "::SOCKET";
    } else if (args[0] == "--gpib" && args.size() == 2) {
        int board = 0, address = 0;
        char extra = 0;
        if (std::sscanf(args[1].c_str(), "%d:%d%c", &board, &address, &extra) != 2)
            return usage("--gpib BOARD:ADDR, e.g. --gpib 0:19");
        result = SearchSignalGenGpib(board, address);
    } else if (args[0] == "--usb" && args.size() == 1) {
        result = SearchSignalGenUsb();
    } else if (args[0] == "--vxi" && args.size() == 1) {
        result = SearchSignalGen();
    } else {
        return usage("discover --lan HOST[:PORT] | --gpib BOARD:ADDR | --usb | --vxi");
    }
    if (result != 0) return fail(s, what, result, isVisaError(result) ? failureCause(0) : "");
    char idn[1601] = "";
    const long identity = QurIdnDrvBasic(idn);
    if (identity != 0) return fail(s, what, identity);
    if (s.options.json) {
        std::vector<std::pair<std::string, std::string>> fields = {{"found", json::string(idn)}};
        if (!found.empty()) fields.push_back({"resource", json::string(found)});
        std::printf("%s\n", json::object(fields).c_str());
    } else {
        std::printf("found: %s\n", idn);
        if (!found.empty()) std::printf("resource: %s\n(zq5082 -r %s idn)\n", found.c_str(), found.c_str());
    }
    return kOk;
}

int cmdScpi(Session &s, const std::vector<std::string> &args) {
    if (args.size() != 1) return usage("scpi \"COMMAND\": one command, quoted");
    const int open = needInstrument(s);
    if (open != kOk) return open;
    // Whether a reply comes is read as the driver reads it: a '?' in a quoted
    // string asks for nothing.
    const bool query = zq::visa::countQueryMessages(args[0].data(), args[0].size()) > 0;
    if (!query) beforeSending(s);
    std::vector<char> reply(64 * 1024, '\0');
    const long result = ZQ5082_SendScpi(s.handle, args[0].c_str(), reply.data(), static_cast<unsigned long>(reply.size()));
    if (result != 0) return fail(s, "scpi " + args[0], result);
    if (query) print(s, "reply", reply.data(), json::string(reply.data()));
    return kOk;
}

int helpFor(const std::string &name);

int cmdHelp(Session &, const std::vector<std::string> &args) {
    if (!args.empty() && args[0] == "readable") {
        for (const Readable &r : readables()) std::printf("  %s\n", r.help);
        std::printf("Values take units: k, M, G or Hz, kHz, MHz, GHz; dBm; s, ms, us, ns; %%; rad.\n");
        return kOk;
    }
    if (!args.empty()) return helpFor(args[0]);
    std::fputs(kUsageText, stdout);
    return kOk;
}

struct Command {
    const char *name;
    int (*run)(Session &, const std::vector<std::string> &);
    const char *help;
};

const Command kCommands[] = {
    {"idn", cmdIdn, "zq5082 idn\n  The instrument's identity reply (*IDN?).\n"},
    {"errors", cmdErrors,
     "zq5082 errors\n  Reads the instrument's error queue until it is empty and prints each entry;\n"
     "  \"no errors\" when there was none.\n"},
    {"status", cmdStatus,
     "zq5082 status\n  The status byte, the event status register (cleared by reading it) and the\n"
     "  questionable and operation registers, each with its set bits named.\n"},
    {"get", cmdGet,
     "zq5082 get NAME\n  Calls the query NAME (a stem such as FreqCw, or QurFreqCw) and prints what it\n"
     "  read; `zq5082 functions` lists every name.\n"},
    {"set", cmdSet,
     "zq5082 set NAME VALUE\n  Calls the set function NAME (PowLev, SetPowLev) with VALUE; numbers take\n"
     "  k, M and G. The driver clamps numbers to the setting's limits.\n"},
    {"exec", cmdExec, "zq5082 exec NAME\n  Runs the action NAME: Cls, PowSear, SwpSing ...\n"},
    {"functions", cmdFunctions, "zq5082 functions\n  Every command function: name, kind and parameters.\n"},
    {"describe", [](Session &, const std::vector<std::string> &a) { return describeCommand(a); }, kDescribeHelp},
    {"list", cmdList,
     "zq5082 list load FILE.csv\n  Sends a list sweep: one point per line, frequency,power,dwell, 2 to 1601\n"
     "  points: 1GHz,-10dBm,1ms. A frequency without a unit is in Hz, a power in dBm;\n"
     "  a dwell needs its unit, or a header naming the columns' units:\n"
     "  frequency (GHz), power (dBm), dwell (ms). Blank lines and lines starting\n"
     "  with # are skipped anywhere; a first line with no number in it is the header.\n"
     "  Any other line that does not read refuses the file, naming line and field,\n"
     "  and nothing is sent. A line may hold 1024 characters, a field 64. The instrument gets a\n"
     "  second after each of the three list lines; a terminal shows the progress.\n"
     "zq5082 list show\n  The instrument's list, point by point.\n"},
    {"settings", cmdSettings, kSettingsHelp},
    {"panel", cmdPanel, kPanelHelp},
    {"discover", cmdDiscover,
     "zq5082 discover --lan HOST[:PORT] | --gpib BOARD:ADDR | --usb | --vxi\n"
     "  Finds the generator (by its identity) and prints its identity reply. The LAN\n"
     "  port defaults to 5025; USB, VXI and GPIB need a vendor VISA library. A LAN\n"
     "  search also prints the resource name to give -r.\n"},
    {"scpi", cmdScpi,
     "zq5082 scpi \"COMMAND\"\n  Sends COMMAND as it is; a query (a header ending in '?') prints its reply\n"
     "  line. After a command without a query, a new entry in the error queue fails it.\n"},
    {"help", cmdHelp, "zq5082 help [COMMAND | readable]\n"},
};

int helpFor(const std::string &name) {
    for (const Command &c : kCommands) {
        if (name == c.name) {
            std::fputs(c.help, stdout);
            return kOk;
        }
    }
    for (const Readable &r : readables()) {
        if (name == r.group) {
            std::vector<std::string> topic = {"readable"};
            Session unused;
            return cmdHelp(unused, topic);
        }
    }
    return usage("no command named '" + name + "' (zq5082 --help lists them)");
}

// Runs this very command again under the simulator, which serves it on a free port.
#if defined(_WIN32)
int runUnderSimulator(int argc, char **argv) {
    char self[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, self, sizeof self);
    const std::string selfPath = n > 0 && n < sizeof self ? std::string(self, n) : std::string("zq5082.exe");
    std::string sim;
    if (const char *given = std::getenv("ZQ5082_SIM")) sim = given;
    if (sim.empty()) {
        // Beside this program, as the kit and the build put it; else on PATH.
        const std::string beside = selfPath.substr(0, selfPath.find_last_of("\\/") + 1) + "zq5082-sim.exe";
        sim = ::GetFileAttributesA(beside.c_str()) != INVALID_FILE_ATTRIBUTES ? beside : "zq5082-sim.exe";
    }
    std::vector<std::string> words = {sim, "--port", "0", "--run", selfPath};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sim") != 0) words.push_back(argv[i]);
    }
    std::string line = zq::joinCommandLine(words);
    ::SetEnvironmentVariableA("ZQ5082_CLI_UNDER_SIM", "1");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "zq5082: cannot start the simulator %s: Windows error %lu (set ZQ5082_SIM to its path)\n",
                     sim.c_str(), static_cast<unsigned long>(::GetLastError()));
        return kFailed;
    }
    ::CloseHandle(process.hThread);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = kFailed;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
#else
int runUnderSimulator(int argc, char **argv) {
    std::string sim;
    if (const char *given = std::getenv("ZQ5082_SIM")) sim = given;
    if (sim.empty()) {
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            std::string dir(self);
            dir = dir.substr(0, dir.rfind('/'));
            for (const std::string &guess : {dir + "/zq5082-sim", dir + "/../sim/zq5082-sim"}) {
                if (access(guess.c_str(), X_OK) == 0) {
                    sim = guess;
                    break;
                }
            }
        }
    }
    if (sim.empty()) sim = "zq5082-sim";
    std::vector<std::string> words = {sim, "--port", "0", "--run", "/proc/self/exe"};
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        words.back() = self;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sim") != 0) words.push_back(argv[i]);
    }
    std::vector<char *> args;
    for (std::string &w : words) args.push_back(&w[0]);
    args.push_back(nullptr);
    setenv("ZQ5082_CLI_UNDER_SIM", "1", 1);
    execvp(args[0], args.data());
    std::fprintf(stderr, "zq5082: cannot start the simulator %s: %s (set ZQ5082_SIM to its path)\n", sim.c_str(),
                 std::strerror(errno));
    return kFailed;
}
#endif

}  // namespace

// A word after the command that starts with '-' but is a value: "-10", "-.5dBm".
bool looksNegative(const std::string &a) {
    return a.size() > 1 && a[0] == '-' && ((a[1] >= '0' && a[1] <= '9') || a[1] == '.');
}

bool validTimeout(const std::string &text) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long ms = std::strtol(text.c_str(), nullptr, 10);
    return ms >= 1 && ms <= 3600000;
}

int run(int argc, char **argv) {
    Session s;
    // The global options are taken wherever they stand; the other words, in
    // their order, are the command and its arguments. After "--" all are.
    std::vector<std::string> words;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char *what, std::string *into) {
            if (i + 1 >= argc) return false;
            *into = argv[++i];
            (void)what;
            return true;
        };
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-" || looksNegative(a)) {
            words.push_back(a);
        } else if (a == "--") {
            optionsEnd = true;
        } else if (a == "-r" || a == "--resource") {
            if (!value("-r", &s.options.resource))
                return usage(a + " needs the instrument's resource name, e.g. " + a + " TCPIP0::192.168.1.100::5025::SOCKET");
        } else if (a == "--trace") {
            if (!value("--trace", &s.options.trace)) return usage("--trace needs a file name, e.g. --trace io.log");
        } else if (a == "--timeout") {
            if (!value("--timeout", &s.options.timeout) || !validTimeout(s.options.timeout))
                return usage("--timeout needs a time-out in ms from 1 to 3600000, e.g. --timeout 2000");
        } else if (a == "--sim") {
            s.options.sim = true;
        } else if (a == "--json") {
            s.options.json = true;
        } else if (a == "--no-check") {
            s.options.noCheck = true;
        } else if (a == "--version" || a == "-V") {
            std::printf("zq5082 %s\n", kVersion);
            return kOk;
        } else if ((a == "-h" || a == "--help") && words.empty()) {
            std::fputs(kUsageText, stdout);
            return kOk;
        } else if (!words.empty()) {
            words.push_back(a);  // the command's own option: discover --lan, list --help
        } else {
            return usage("unknown option '" + a + "'");
        }
    }
    if (words.empty()) return usage("no command");
    if (s.options.timeout.empty()) {
        if (const char *env = std::getenv("ZQ5082_TIMEOUT")) {
            if (!validTimeout(env)) return usage(std::string("ZQ5082_TIMEOUT='") + env + "': a time-out in ms from 1 to 3600000");
        }
    } else {
        setenv("ZQ5082_TIMEOUT", s.options.timeout.c_str(), 1);
    }
    if (s.options.sim && !std::getenv("ZQ5082_CLI_UNDER_SIM")) {
        if (!s.options.resource.empty()) return usage("-r and --sim: one or the other");
        return runUnderSimulator(argc, argv);
    }
    if (s.options.resource.empty()) {
        if (const char *env = std::getenv("ZQ5082_RESOURCE")) s.options.resource = env;
    }
    if (!s.options.trace.empty()) setenv("ZQ5082_TRACE", s.options.trace.c_str(), 1);
    m_session = &s;
    SetMessagePopupHandler(onPopup);

    const std::string name = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return helpFor(name);
    int status = -1;
    for (const Command &c : kCommands) {
        if (name == c.name) status = c.run(s, args);
    }
    if (status < 0) {
        std::size_t used = 0;
        if (const Readable *r = findReadable(words, &used)) {
            status = cmdReadable(s, *r, std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(used), words.end()));
        } else {
            status = usage("unknown command '" + name + "'");
        }
    }
    status = checkInstrument(s, status);
    if (s.open) ZQ5082_close(s.handle);
    SetMessagePopupHandler(nullptr);
    m_session = nullptr;
    return status;
}

}  // namespace zqcli

int main(int argc, char **argv) { return zqcli::run(argc, argv); }
