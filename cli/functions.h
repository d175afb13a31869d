// Every command function of the driver, from the same family rows the
// library is built from, called through the shared library's public names;
// and the driver's settings, from the store's slot list.
#pragma once

#include <string>
#include <vector>

#include "cli/json.h"
#include "cli/quantities.h"
#include "drv/registry.h"

namespace zqcli {

enum class Role { Set, Query, Exec };

struct Function {
    const char *name;    // "SetFreqCw"
    const char *stem;    // "FreqCw"
    Role role;
    zq::registry::Kind kind;
    zq::registry::ValueType type;
    bool handle;         // takes the instrument handle
    const char *params;  // "(double tmpFreqCw)"
    void (*api)();
    zq::registry::Adapter call;          // the row's call adapter
    zq::registry::Signature signature;  // what it takes and gives
};

const std::vector<Function> &functions();
const char *roleName(Role role);

// By full name ("SetFreqCw", "ZQ5082_SetFreqCw") or by stem and role ("FreqCw");
// in any case where only one function of the role answers to the name; or by
// a name another front end gives its setting (frequency, freq: cli/names.h).
const Function *findFunction(const std::string &name, Role role);

// The names of the role nearest to a name that named none, for "did you mean".
std::vector<std::string> similarFunctions(const std::string &name, Role role);

// The unit of the slot a function sets or reads ("Hz", "dBm", "ns", ...), "" for none.
std::string unitOf(const zq::registry::Entry &e);
std::string unitOf(const Function &f);

// A value for f as text: a number in the unit of its slot (a unit of the same
// kind converts; k, M, G for a plain number), whole where f takes a whole
// number; for a switch also on/off or true/false, for a choice also its text
// ("10kHz", any case, blanks aside).
Parsed parseValue(const Function &f, const std::string &text);

// The words parseValue takes for f besides numbers, as completion offers them:
// on and off for a switch, a choice's texts without their blanks ("10kHz").
std::vector<std::string> valueWords(const Function &f);

struct Result {
    double number = 0;         // a number read back
    std::string text;          // what a query read, as text
    Json json;                 // the same as a JSON value
    std::vector<double> list;  // a list query's values
};

// Calls f with values given as text (parsed for its parameter types, SI
// prefixes allowed). A value that does not fit gives *usageError and no call.
long invoke(const Function &f, unsigned long handle, const std::vector<std::string> &values, Result *out,
            std::string *usageError);

struct Setting {
    std::string name;  // "zq5082Number.FreqCw"
    bool isText;
    double number;
    std::string text;
};

// The driver's parameter store as it is now, slot by slot (lists and units aside).
std::vector<Setting> settings();

}  // namespace zqcli
