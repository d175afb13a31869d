// What the panel shows of each command function: one item per stem (its set
// function, query and action together), its family, name, unit, range and
// choices. Names, units and descriptions are read here and nowhere else.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/functions.h"
#include "cli/quantities.h"

namespace zqcli::panel {

enum class Control {
    Number,   // a number with its unit: "2.5 GHz"
    Pair,     // two numbers sent together
    Switch,   // on / off
    Choice,   // one of the command's keywords
    Text,     // an address or another text
    Action,   // a button
    Reading,  // shown, not set
};

struct Item {
    std::string name;         // the stem: "FreqCw"
    std::string family;       // "frequency", "power", ... (families())
    std::string label;        // what the page calls it
    std::string unit;         // "Hz", "" for none
    std::string description;  // one line
    Control control = Control::Reading;
    Quantity quantity = Quantity::Number;
    const Function *set = nullptr;
    const Function *query = nullptr;
    const Function *action = nullptr;
    std::vector<std::string> choices;  // a switch's or a choice's keywords, by index
    bool readOnRequest = false;        // reading it takes time or changes the instrument: only on a click
};

struct Family {
    const char *id;     // "frequency"
    const char *title;  // "Frequency and reference"
};

const std::vector<Family> &families();
const std::vector<Item> &items();
const Item *findItem(const std::string &name);

// The item as the page's JSON descriptor, with the limits the store holds now.
nlohmann::json describe(const Item &item);

// Text or JSON from the page as the value(s) for the item's set function, in
// the slot's unit; a refusal says why.
struct Value {
    std::vector<double> numbers;
    std::string text;
    bool isText = false;
    std::string error;
};
Value parseValue(const Item &item, const nlohmann::json &given);

// A value read back: as JSON and as the page shows it ("2.5 GHz", "on", "CW").
nlohmann::json shown(const Item &item, const Result &read);

// The slot's unit of a list column and its quantity, for the list table.
Quantity listQuantity(int column);  // 0 frequency, 1 power, 2 dwell

}  // namespace zqcli::panel
