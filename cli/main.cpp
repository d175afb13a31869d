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
#include <sstream>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "ZQ5082drive.h"
#include "cli/commands.h"
#include "cli/functions.h"
#include "cli/json.h"
#include "cli/list_file.h"
#include "cli/quantities.h"
#include "cli/settings.h"

namespace zqcli {
namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: zq5082 [-r RESOURCE | --sim] [--trace FILE] [--json] COMMAND ...\n"
    "\n"
    "The instrument is RESOURCE (or $ZQ5082_RESOURCE), e.g. TCPIP0::192.168.1.100::5025::SOCKET;\n"
    "--sim runs the command against zq5082-sim on a free port.\n"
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
    "  list load FILE.csv          a list sweep: frequency, power, dwell per line (up to 1601)\n"
    "  list show                   the instrument's list\n"
    "  settings snapshot FILE      read the instrument's whole setup and save it\n"
    "  settings apply FILE         send a saved setup to the instrument\n"
    "  settings diff FILE          what differs between the instrument and a saved setup\n"
    "  settings show [FILE]        a saved setup, or the instrument's\n"
    "  settings create FILE        an init file of the driver's default settings\n"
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
    std::string trace;
};

struct Session {
    Options options;
    unsigned long handle = 0;
    bool open = false;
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

int fail(Session &s, const std::string &what, long code) {
    std::string message = what + ": " + std::to_string(code) + " " + errorText(code);
    if (!s.lastPopup.empty()) message += " (" + s.lastPopup + ")";
    if (s.options.json) {
        std::fprintf(stderr, "%s\n", json::object({{"error", json::object({{"what", json::string(what)},
                                                                            {"code", std::to_string(code)},
                                                                            {"text", json::string(errorText(code))}})}})
                                            .c_str());
    } else {
        std::fprintf(stderr, "zq5082: %s\n", message.c_str());
    }
    return kFailed;
}

int usage(const std::string &why) {
    std::fprintf(stderr, "zq5082: %s\n(zq5082 --help tells more)\n", why.c_str());
    return kUsage;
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
    return result == 0 ? kOk : fail(s, "open " + s.options.resource, result);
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
    }
    std::string error;
    const long result = invoke(f, s.handle, values, out, &error);
    if (!error.empty()) return usage(error);
    return result == 0 ? kOk : fail(s, f.name, result);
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
    if (!rest.empty()) {
        std::string joined;
        for (const std::string &w : rest) joined += (joined.empty() ? "" : " ") + w;
        const Parsed p = parseQuantity(joined, r.quantity);
        if (!p.value) return usage(p.error);
        Result ignored;
        const int status = callFunction(s, *set, {formatNumber(*p.value)}, &ignored);
        if (status != kOk) return status;
    }
    Result got;
    const int status = callFunction(s, *query, {}, &got);
    if (status != kOk) return status;
    const std::string label = std::string(r.group) + (*r.item ? std::string(" ") + r.item : "");
    if (s.options.json) {
        std::printf("%s\n", json::object({{"setting", json::string(label)},
                                          {"value", r.quantity == Quantity::Switch ? (got.number != 0 ? "true" : "false")
                                                                                   : json::number(got.number)},
                                          {"text", json::string(formatQuantity(got.number, r.quantity))}})
                                .c_str());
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

// ---- discovery, raw SCPI ----

int cmdDiscover(Session &s, const std::vector<std::string> &args) {
    if (args.empty()) return usage("discover --lan HOST[:PORT] | --gpib BOARD:ADDR | --usb | --vxi");
    long result = 0;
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
    if (result != 0) return fail(s, what, result);
    char idn[1601] = "";
    const long identity = QurIdnDrvBasic(idn);
    if (identity != 0) return fail(s, what, identity);
    print(s, "found", std::string("found: ") + idn, json::string(idn));
    return kOk;
}

int cmdScpi(Session &s, const std::vector<std::string> &args) {
    if (args.size() != 1) return usage("scpi \"COMMAND\": one command, quoted");
    const int open = needInstrument(s);
    if (open != kOk) return open;
    std::vector<char> reply(64 * 1024, '\0');
    const long result = ZQ5082_SendScpi(s.handle, args[0].c_str(), reply.data(), static_cast<unsigned long>(reply.size()));
    if (result != 0) return fail(s, "scpi " + args[0], result);
    if (args[0].find('?') != std::string::npos) print(s, "reply", reply.data(), json::string(reply.data()));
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
    {"list", cmdList,
     "zq5082 list load FILE.csv\n  Sends a list sweep: one point per line, frequency,power,dwell (units\n"
     "  allowed: 1GHz,-10dBm,1ms; a dwell without a unit is in ns), 2 to 1601 points;\n"
     "  lines starting with # and a header line are skipped. A line may hold 1024\n"
     "  characters, a field 64. The instrument gets a\n"
     "  second after each of the three list lines; a terminal shows the progress.\n"
     "zq5082 list show\n  The instrument's list, point by point.\n"},
    {"settings", cmdSettings, kSettingsHelp},
    {"discover", cmdDiscover,
     "zq5082 discover --lan HOST[:PORT] | --gpib BOARD:ADDR | --usb | --vxi\n"
     "  Finds the generator (by its identity) and prints its identity reply. The LAN\n"
     "  port defaults to 5025; USB, VXI and GPIB need a vendor VISA library.\n"},
    {"scpi", cmdScpi,
     "zq5082 scpi \"COMMAND\"\n  Sends COMMAND as it is; a query (with '?') prints its reply line.\n"},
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
    std::fputs(kUsageText, stdout);
    return kOk;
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

int run(int argc, char **argv) {
    Session s;
    std::size_t i = 1;
    for (; i < static_cast<std::size_t>(argc); ++i) {
        const std::string a = argv[i];
        if ((a == "-r" || a == "--resource") && i + 1 < static_cast<std::size_t>(argc)) {
            s.options.resource = argv[++i];
        } else if (a == "--sim") {
            s.options.sim = true;
        } else if (a == "--json") {
            s.options.json = true;
        } else if (a == "--trace" && i + 1 < static_cast<std::size_t>(argc)) {
            s.options.trace = argv[++i];
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsageText, stdout);
            return kOk;
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option '" + a + "'");
        } else {
            break;
        }
    }
    if (i >= static_cast<std::size_t>(argc)) return usage("no command");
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

    const std::string name = argv[i];
    std::vector<std::string> args(argv + i + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return helpFor(name);
    int status = -1;
    for (const Command &c : kCommands) {
        if (name == c.name) status = c.run(s, args);
    }
    if (status < 0) {
        std::vector<std::string> words = {name};
        words.insert(words.end(), args.begin(), args.end());
        std::size_t used = 0;
        if (const Readable *r = findReadable(words, &used)) {
            status = cmdReadable(s, *r, std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(used), words.end()));
        } else {
            status = usage("unknown command '" + name + "'");
        }
    }
    if (s.open) ZQ5082_close(s.handle);
    SetMessagePopupHandler(nullptr);
    m_session = nullptr;
    return status;
}

}  // namespace zqcli

int main(int argc, char **argv) { return zqcli::run(argc, argv); }
