#include "cli/options.h"

#include <cstdlib>
#include <cstring>

#include <CLI/CLI.hpp>

namespace zqcli {

bool looksNegative(const std::string &a) {
    return a.size() > 1 && a[0] == '-' && ((a[1] >= '0' && a[1] <= '9') || a[1] == '.');
}

bool validTimeout(const std::string &text) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long ms = std::strtol(text.c_str(), nullptr, 10);
    return ms >= 1 && ms <= 3600000;
}

Parse parseOptions(const std::vector<std::string> &args, Options *options) {
    Parse out;
    // An error is reported as JSON when --json was asked for, even if the line does not parse.
    for (const std::string &a : args) {
        if (a == "--") break;
        if (a == "--json") options->json = true;
    }
    // Negative numbers are values, not options: they are kept out of the
    // parser's way and put back where they stood.
    std::vector<std::string> given;
    std::vector<std::string> held;
    bool afterDashes = false;
    for (const std::string &a : args) {
        if (!afterDashes && looksNegative(a)) {
            given.push_back("\x01" + std::to_string(held.size()));
            held.push_back(a);
        } else {
            if (a == "--") afterDashes = true;
            given.push_back(a);
        }
    }
    CLI::App app{"zq5082", "zq5082"};
    app.set_help_flag();
    app.allow_extras();
    app.positionals_at_end(false);
    std::string resource, trace, timeout;
    bool sim = false, json = false, noCheck = false, verbose = false;
    app.add_option("-r,--resource", resource);
    app.add_option("--trace", trace);
    app.add_option("--timeout", timeout);
    app.add_flag("--sim", sim);
    app.add_flag("--json", json);
    app.add_flag("--no-check", noCheck);
    app.add_flag("-v,--verbose", verbose);
    app.add_flag("-V,--version", out.version);
    std::vector<std::string> reversed(given.rbegin(), given.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError &e) {
        const std::string what = e.what();
        if (what.rfind("--resource", 0) == 0)
            out.error = "-r needs the instrument's resource name, e.g. -r TCPIP0::192.168.1.100::5025::SOCKET";
        else if (what.rfind("--trace", 0) == 0)
            out.error = "--trace needs a file name, e.g. --trace io.log";
        else if (what.rfind("--timeout", 0) == 0)
            out.error = "--timeout needs a time-out in ms from 1 to 3600000, e.g. --timeout 2000";
        else
            out.error = what;
        out.status = kUsage;
        return out;
    }
    for (const char *name : {"--resource", "--trace", "--timeout", "--sim", "--json", "--no-check"}) {
        if (app.get_option(name)->count() > 0) out.given.push_back(std::strcmp(name, "--resource") == 0 ? "-r" : name);
    }
    if (app.get_option("--timeout")->count() > 0 && (timeout.empty() || timeout[0] == '\x01' || !validTimeout(timeout))) {
        out.error = "--timeout needs a time-out in ms from 1 to 3600000, e.g. --timeout 2000";
        out.status = kUsage;
        return out;
    }
    // The words that are not global options, negative numbers back in place.
    bool dashes = false;
    for (const std::string &w : app.remaining()) {
        if (!dashes && w == "--") {
            dashes = true;
            continue;
        }
        if (!w.empty() && w[0] == '\x01') {
            out.words.push_back(held[std::strtoul(w.c_str() + 1, nullptr, 10)]);
        } else {
            out.words.push_back(w);
        }
    }
    if (out.version) {
        out.status = kOk;
        return out;
    }
    if (!out.words.empty() && (out.words[0] == "-h" || out.words[0] == "--help")) {
        out.help = true;
        out.status = kOk;
        return out;
    }
    // Before the command, a word starting with '-' is an option this program lacks;
    // after it, the command's own (discover --lan, list --help).
    if (!out.words.empty() && out.words[0].size() > 1 && out.words[0][0] == '-' && !dashes) {
        out.error = "unknown option '" + out.words[0] + "'";
        out.status = kUsage;
        return out;
    }
    auto restore = [&held](std::string *value) {
        if (!value->empty() && (*value)[0] == '\x01') *value = held[std::strtoul(value->c_str() + 1, nullptr, 10)];
    };
    restore(&resource);
    restore(&trace);
    restore(&timeout);
    if (app.get_option("--resource")->count() > 0) options->resource = resource;
    if (app.get_option("--trace")->count() > 0) options->trace = trace;
    if (app.get_option("--timeout")->count() > 0) options->timeout = timeout;
    options->sim = options->sim || sim;
    options->json = options->json || json;
    options->noCheck = options->noCheck || noCheck;
    options->verbose = options->verbose || verbose;
    return out;
}

}  // namespace zqcli
