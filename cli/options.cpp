#include "cli/options.h"

#include <cstdlib>
#include <cstring>

namespace zqcli {

bool looksNegative(const std::string &a) {
    return a.size() > 1 && a[0] == '-' && ((a[1] >= '0' && a[1] <= '9') || a[1] == '.');
}

bool validTimeout(const std::string &text) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long ms = std::strtol(text.c_str(), nullptr, 10);
    return ms >= 1 && ms <= 3600000;
}

namespace {

// The global options, one row each. A line is parsed with this table alone:
// nothing is built per call, so a line of the shell costs a scan of its words.
enum class Key { Resource, Trace, Timeout, Sim, Json, NoCheck, Verbose, Version };

struct OptionRow {
    Key key;
    const char *longName;   // "--resource"
    const char *shortName;  // "-r", or nullptr
    bool takesValue;
    const char *given;      // as Parse::given names it
    const char *missing;    // the usage error when its value is missing
};

const OptionRow kOptionRows[] = {
    {Key::Resource, "--resource", "-r", true, "-r",
     "-r needs the instrument's resource name, e.g. -r TCPIP0::192.168.1.100::5025::SOCKET"},
    {Key::Trace, "--trace", nullptr, true, "--trace", "--trace needs a file name, e.g. --trace io.log"},
    {Key::Timeout, "--timeout", nullptr, true, "--timeout", kTimeoutUsage},
    {Key::Sim, "--sim", nullptr, false, "--sim", nullptr},
    {Key::Json, "--json", nullptr, false, "--json", nullptr},
    {Key::NoCheck, "--no-check", nullptr, false, "--no-check", nullptr},
    {Key::Verbose, "--verbose", "-v", false, "--verbose", nullptr},
    {Key::Version, "--version", "-V", false, nullptr, nullptr},
};

// The row a word names, and where its value starts when the word holds it
// ("--timeout=300", "-rTCPIP0::..."): *inlineAt is npos when it does not.
const OptionRow *findRow(const std::string &word, std::size_t *inlineAt) {
    *inlineAt = std::string::npos;
    if (word.size() < 2 || word[0] != '-') return nullptr;
    for (const OptionRow &row : kOptionRows) {
        const std::size_t n = std::strlen(row.longName);
        if (word.compare(0, n, row.longName) == 0) {
            if (word.size() == n) return &row;
            if (row.takesValue && word[n] == '=') {
                *inlineAt = n + 1;
                return &row;
            }
        }
        if (row.shortName && word.compare(0, 2, row.shortName) == 0 && word[1] != '-') {
            if (word.size() == 2) return &row;
            if (row.takesValue) {
                *inlineAt = 2;
                return &row;
            }
        }
    }
    return nullptr;
}

// A word that can be an option's value: not another option (a negative
// number and a lone "-" can).
bool canBeValue(const std::string &word) { return word.empty() || word[0] != '-' || word == "-" || looksNegative(word); }

}  // namespace

std::size_t leadingOptions(const std::vector<std::string> &words) {
    std::size_t i = 0;
    while (i < words.size()) {
        std::size_t inlineAt = 0;
        const OptionRow *row = looksNegative(words[i]) ? nullptr : findRow(words[i], &inlineAt);
        if (!row) break;
        ++i;
        if (row->takesValue && inlineAt == std::string::npos && i < words.size() && canBeValue(words[i])) ++i;
    }
    return i;
}

bool isGlobalOption(const std::string &word) {
    std::size_t inlineAt = 0;
    return !looksNegative(word) && findRow(word, &inlineAt) != nullptr;
}

const std::vector<std::string> &globalOptionNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const OptionRow &row : kOptionRows) out.emplace_back(row.longName);
        return out;
    }();
    return names;
}

Parse parseOptions(const std::vector<std::string> &args, Options *options) {
    Parse out;
    // An error is reported as JSON when --json was asked for, even if the line does not parse.
    for (const std::string &a : args) {
        if (a == "--") break;
        if (a == "--json") options->json = true;
    }
    bool seen[sizeof kOptionRows / sizeof kOptionRows[0]] = {};
    std::string values[3];  // resource, trace, timeout, by Key
    bool flags[5] = {};     // sim, json, noCheck, verbose, version
    bool dashes = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (dashes) {
            out.words.push_back(a);
            continue;
        }
        if (a == "--") {
            dashes = true;
            continue;
        }
        std::size_t inlineAt = 0;
        const OptionRow *row = looksNegative(a) ? nullptr : findRow(a, &inlineAt);
        if (!row) {
            out.words.push_back(a);
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(row - kOptionRows);
        seen[index] = true;
        if (!row->takesValue) {
            flags[static_cast<int>(row->key) - static_cast<int>(Key::Sim)] = true;
            continue;
        }
        std::string value;
        if (inlineAt != std::string::npos) {
            value = a.substr(inlineAt);
        } else if (i + 1 < args.size() && canBeValue(args[i + 1])) {
            value = args[++i];
        } else {
            out.error = row->missing;
            out.status = kUsage;
            return out;
        }
        if (row->key == Key::Timeout && !validTimeout(value)) {
            out.error = kTimeoutUsage;
            out.status = kUsage;
            return out;
        }
        values[static_cast<int>(row->key)] = value;
    }
    for (std::size_t i = 0; i < sizeof kOptionRows / sizeof kOptionRows[0]; ++i) {
        if (seen[i] && kOptionRows[i].given) out.given.push_back(kOptionRows[i].given);
    }
    out.version = flags[static_cast<int>(Key::Version) - static_cast<int>(Key::Sim)];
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
    if (seen[static_cast<int>(Key::Resource)]) options->resource = values[static_cast<int>(Key::Resource)];
    if (seen[static_cast<int>(Key::Trace)]) options->trace = values[static_cast<int>(Key::Trace)];
    if (seen[static_cast<int>(Key::Timeout)]) options->timeout = values[static_cast<int>(Key::Timeout)];
    options->sim = options->sim || flags[0];
    options->json = options->json || flags[1];
    options->noCheck = options->noCheck || flags[2];
    options->verbose = options->verbose || flags[3];
    return out;
}

}  // namespace zqcli
