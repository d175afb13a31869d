/*
 * Runs the settings subcommands against the driver's store, the number, boolean and enumeration
 * tables that an init file fills and that ZQ5082_ReadSettings fills from the instrument.
 * runSettings picks a subcommand by its word and argument count. Each subcommand fills the store,
 * from a file with loadWhole or from the instrument, and then prints, saves or compares it row by
 * row over zq::settings::rows(). diff and show load a file only to read it, so they wrap the load
 * in a KeptStore that puts the tables' bytes back when it goes. SettingValues holds one vector per
 * row in rows() order, and every comparison pairs rows with it by position.
 */
#include "cli/settings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ZQ5082drive.h"
#include "cli/instrument_checks.h"
#include "cli/json.h"
#include "drv/settings_table.h"

namespace zqcli {

// The promises made here are kept by the code below: nothing is sent or compared when loadWhole
// refuses a file, and diff returns 0, 1 or 2.
const char kSettingsHelp[] =
    "  The instrument's setup as an init file (every setting the driver's init file\n"
    "  carries, the list sweep included):\n"
    "  snapshot  reads every setting from the instrument and saves them in FILE,\n"
    "            naming on stderr each value the file cannot hold exactly (a\n"
    "            fraction where it holds whole numbers) and what it holds;\n"
    "  apply     sends the settings of FILE to the instrument, in an order it takes,\n"
    "            then reads its error queue: a new entry there is a failure; a\n"
    "            value beyond a setting's limits is named on stderr with what was sent;\n"
    "  diff      reads the instrument and prints each setting that differs from FILE\n"
    "            (name, both values, unit); status 0 equal, 1 different, 2 trouble;\n"
    "  show      the settings of FILE, or read from the instrument without FILE;\n"
    "  create    writes the driver's default settings to FILE.\n"
    "  save and load are other names for snapshot and apply.\n"
    "  apply, diff and show refuse a file that does not read whole (not an init\n"
    "  file, cut short, re-encoded) and name the line where reading stopped;\n"
    "  nothing is sent then. A file an editor saved as UTF-8 is read as it was.\n"
    "  A file of an older driver (settings added since are not in it) or a newer\n"
    "  one (settings unknown here) is used as far as both know it, and stderr\n"
    "  names the settings left as they were or the lines not understood.\n"
    "  Numbers count as equal when the instrument would be sent the same digits.\n";

namespace {

using zq::settings::Row;

// Exit statuses; diff uses kFailed to mean the file and instrument differ and kUsage to mean
// trouble, as the help text states.
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// The exported keyword tables, by their id.
const char **const kTexts[] = {
#define ZQ_TEXT_ARRAY(stem, ...) scpiStr##stem,
    ZQ_SCPI_TEXT_TABLES(ZQ_TEXT_ARRAY)
#undef ZQ_TEXT_ARRAY
};

// The keyword the set function sends for a boolean or enumeration value; "" for other settings.
std::string keyword(const Row &r, double value) {
    // Only values from 0 to 64 are looked up. A fraction is truncated by the int cast below, so
    // 2.7 selects the third entry.
    if (!r.set || r.set->idCount < 1 || value < 0 || value > 64) return "";
    const zq::scpi::Operand &o = zq::scpi::kCommands[zq::scpi::idOf(r.set->ids[0])].operands[0];
    if (o.kind != zq::scpi::OperandKind::Bool && o.kind != zq::scpi::OperandKind::Enum) return "";
    const std::size_t table = static_cast<std::size_t>(o.table);
    // The operand's table id must index kTexts; an id past its end gives no keyword.
    if (table >= sizeof kTexts / sizeof kTexts[0]) return "";
    const char **texts = kTexts[table];
    // The walk stops at a null or empty entry, so a value past the table's end also gives "".
    for (int i = 0; texts[i] && *texts[i]; ++i) {
        if (i == static_cast<int>(value)) return texts[i];
    }
    return "";
}

// A scalar row gives a one-element vector, so callers may read values[0]. A list row's slot points
// at listPoints(r) doubles, which are copied.
std::vector<double> valuesOf(const Row &r) {
    if (!r.isList()) return {zq::settings::valueOf(r)};
    const double *list = static_cast<const double *>(r.slot);
    return std::vector<double>(list, list + zq::settings::listPoints(r));
}

// Gives the number with the row's decimals, then a blank and the unit if there is one, then the
// keyword in parentheses for boolean and enumeration settings.
std::string withUnit(const Row &r, double value) {
    std::string text = zq::settings::formatted(value, r.decimals);
    if (*r.unit) text += std::string(" ") + r.unit;
    const std::string word = keyword(r, value);
    if (!word.empty()) text += " (" + word + ")";
    return text;
}

Json jsonValues(const Row &r, const std::vector<double> &values) {
    // A scalar row becomes a bare JSON number (0 when there are no values); a list row becomes an
    // array.
    if (!r.isList()) return json::number(values.empty() ? 0 : values[0]);
    Json items = Json::array();
    for (double v : values) items.push_back(json::number(v));
    return items;
}

// The store as the settings show it: every row, or those the instrument reports.
int printSettings(SettingsContext &c, bool readableOnly) {
    Json fields = Json::object();
    for (const Row &r : zq::settings::rows()) {
        // Rows without a query function are skipped when the store was filled from the instrument,
        // because the instrument could not have reported them.
        if (readableOnly && !r.query) continue;
        const std::vector<double> values = valuesOf(r);
        if (c.json) {
            Json f = {{"value", jsonValues(r, values)}, {"unit", r.unit}};
            if (!r.isList()) {
                const std::string word = keyword(r, values[0]);
                if (!word.empty()) f["text"] = word;
            }
            fields[r.name] = f;
        } else if (r.isList()) {
            std::printf("%-20s %zu points\n", r.name, values.size());
            for (std::size_t i = 0; i < values.size(); ++i) {
                // List points are shown numbered from 1, such as "Name[1]", after a header line
                // that gives the count.
                const std::string name = std::string(r.name) + "[" + std::to_string(i + 1) + "]";
                std::printf("%-20s %s\n", name.c_str(), withUnit(r, values[i]).c_str());
            }
        } else {
            std::printf("%-20s %s\n", r.name, withUnit(r, values[0]).c_str());
        }
    }
    if (c.json) std::printf("%s\n", json::dump(fields).c_str());
    return kOk;
}

// The driver functions take a non-const char pointer, so they get a writable, NUL-terminated copy
// of the text.
std::vector<char> cText(const std::string &text) {
    std::vector<char> out(text.begin(), text.end());
    out.push_back('\0');
    return out;
}

// Loads FILE whole into the store; a refusal is printed and gives `status`.
int loadWhole(SettingsContext &c, const std::string &command, const std::string &path, int status) {
    std::vector<char> name = cText(path);
    long line = 0;
    // line receives the line where reading stopped. On success, a nonzero line marks a file from
    // another driver version, read in part.
    const long result = ZQ5082_LoadInitFileWhole(0, name.data(), &line);
    if (result == 0) {
        // Another driver version's file, read as far as both versions know it.
        if (line != 0) {
            char cause[1024] = "";
            ZQ5082_GetFailureCause(0, cause, sizeof cause);
            c.note("settings " + command + " " + (cause[0] ? std::string(cause) : path + ": another driver's file"));
        }
        return kOk;
    }
    // Results other than the two handled below are reported by path only; c.fail adds the driver's
    // code.
    std::string what = "settings " + command + " " + path;
    if (result == -10024) {
        what += ": not a whole init file, reading stopped at line " + std::to_string(line) +
                " (another file, cut short or re-encoded?); nothing " + (command == "diff" ? "compared" : "sent");
    } else if (result == -10019) {
        std::error_code ec;
        what += std::filesystem::is_directory(path, ec) ? ": is a directory, not a settings file"
                                                        : ": cannot open the file (does it exist, may it be read?)";
    }
    c.fail(what, result);
    // The caller picks the refusal status: apply and show pass kFailed, while diff passes kUsage
    // so that a bad file counts as trouble rather than a difference.
    return status;
}

// A delay handler that returns at once. apply installs it when the simulator started this program
// and removes it afterwards.
void noWait(double) {}

struct Table {
    void *address;
    std::size_t size;
};

// The tables KeptStore copies and restores, as raw bytes. The order here fixes each table's offset
// in the saved buffer.
const Table kFileTables[] = {
    {&zq5082Number, sizeof zq5082Number},
    {&zq5082Bool, sizeof zq5082Bool},
    {&zq5082Enum, sizeof zq5082Enum},
};

// The value a setting comes back as from the file: a whole number where the
// file holds one, else the six decimals it is written with.
double asFiled(const Row &r, double value) {
    // Example: 1.23456789 is printed as "1.234568" and read back as 1.234568. That differs from
    // the input, so inexactInFile reports it. The 400-byte buffer holds %.6f of any finite double.
    if (r.fileWhole) return zq::settings::wholeAsFiled(value);
    if (r.type == zq::registry::SlotType::Double || r.isList()) {
        char text[400];
        std::snprintf(text, sizeof text, "%.6f", value);
        return std::strtod(text, nullptr);
    }
    return value;
}

std::string indexed(const Row &r, std::size_t i) {
    return r.isList() ? std::string(r.name) + "[" + std::to_string(i + 1) + "]" : std::string(r.name);
}

// Each setting of the store whose value the file cannot hold as it is: its
// name, the value and what the file holds of it.
std::vector<std::string> inexactInFile() {
    std::vector<std::string> out;
    for (const Row &r : zq::settings::rows()) {
        const std::vector<double> values = valuesOf(r);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double v = values[i];
            // Non-finite values are skipped.
            if (!std::isfinite(v)) continue;
            // Runs after the save, so it compares what was read from the instrument with what the
            // file now holds.
            const double filed = asFiled(r, v);
            if (filed == v) continue;
            // Shown with the digits that tell them apart.
            char value[64], held[64];
            std::snprintf(value, sizeof value, "%.15g", v);
            std::snprintf(held, sizeof held, "%.15g", filed);
            const std::string unit = *r.unit ? std::string(" ") + r.unit : "";
            out.push_back(indexed(r, i) + " is " + value + unit + ", the file holds " + held + unit +
                          (r.fileWhole ? " (whole numbers only)" : " (six decimals)"));
        }
    }
    return out;
}

int snapshot(SettingsContext &c, const std::string &path) {
    unsigned long h = 0;
    const int open = c.open(&h);
    if (open != kOk) return open;
    long failed = 0;
    // If any setting cannot be read, nothing is saved, so a file never mixes values read now with
    // older ones.
    long result = ZQ5082_ReadSettings(h, &failed);
    if (result != 0)
        return c.fail("settings snapshot: " + std::to_string(failed) + " setting(s) could not be read, nothing saved",
                      result);
    std::vector<char> name = cText(path);
    result = ZQ5082_SaveInitFile(h, name.data());
    if (result != 0) return c.fail("settings snapshot " + path, result);
    const std::vector<std::string> inexact = inexactInFile();
    for (const std::string &text : inexact) c.note("settings snapshot: " + text);
    if (c.json) {
        Json saved = {{"saved", path}};
        if (!inexact.empty()) saved["inexact"] = inexact;
        std::printf("%s\n", json::dump(saved).c_str());
    }
    return kOk;
}

// Each setting sent other than the file holds it (clamped to its limits by
// its set function): the setting, the file's value and what was sent.
std::vector<std::string> clampedOnApply(const SettingValues &file) {
    std::vector<std::string> out;
    std::size_t k = 0;
    for (const Row &r : zq::settings::rows()) {
        // The file's values pair with rows by position, and rows past the file's length are
        // ignored.
        if (k >= file.size()) break;
        const std::vector<double> &had = file[k++];
        // Rows without a set function are skipped: nothing was sent for them, so the store still
        // holds the file's value.
        if (!r.set) continue;
        const std::vector<double> sent = valuesOf(r);
        for (std::size_t i = 0; i < had.size() && i < sent.size(); ++i) {
            if (zq::settings::same(r, had[i], sent[i])) continue;
            out.push_back(indexed(r, i) + ": the file holds " + withUnit(r, had[i]) +
                          ", beyond its limits; " + withUnit(r, sent[i]) + " was sent");
        }
    }
    return out;
}

int apply(SettingsContext &c, const std::string &path) {
    // The file is loaded before the instrument is opened. A refused file therefore sends nothing
    // and needs no instrument.
    const int loaded = loadWhole(c, "apply", path, kFailed);
    if (loaded != kOk) return loaded;
    unsigned long h = 0;
    const int open = c.open(&h);
    if (open != kOk) return open;
    // Only what the apply leaves in the queue counts against it.
    std::vector<std::string> before;
    // Entries already in the queue are drained and only noted, so that they are not blamed on the
    // apply.
    long result = drainInstrumentErrors(h, &before);
    if (result != 0) return c.fail("settings apply: the error queue", result);
    for (const std::string &e : before) c.note("queued before apply: " + e);
    if (c.simulatorStarted) SetDelayHandler(noWait);
    // Taken after the load and before ApplySettings, so it holds the file's values; once the apply
    // runs, the store holds what the set functions sent.
    const SettingValues file = storedSettings();
    long failed = 0;
    result = ZQ5082_ApplySettings(h, &failed);
    // The handler is reset whatever the result, so the normal delays come back.
    SetDelayHandler(nullptr);
    // A value beyond a setting's limits was sent clamped: the set function
    // left what it sent in the store.
    const std::vector<std::string> clamped = clampedOnApply(file);
    for (const std::string &text : clamped) c.note("settings apply: " + text);
    std::vector<std::string> after;
    // The queue is read and its entries are printed even when the apply failed. Failures are then
    // reported in order: the apply, the drain, and the entries.
    const long drained = drainInstrumentErrors(h, &after);
    if (c.json && !after.empty()) {
        // In JSON mode the entries go to stderr as one object; otherwise they go one line each.
        std::fprintf(stderr, "%s\n", json::dump({{"instrument_errors", after}}).c_str());
    } else {
        for (const std::string &e : after) std::fprintf(stderr, "zq5082: instrument error after apply: %s\n", e.c_str());
    }
    if (result != 0)
        return c.fail("settings apply " + path + ": " + std::to_string(failed) + " setting(s) failed", result);
    if (drained != 0) return c.fail("settings apply: the error queue", drained);
    if (!after.empty()) {
        return c.failText("settings apply " + path + ": the instrument reported " + std::to_string(after.size()) +
                          " error(s)");
    }
    if (c.json) {
        Json applied = {{"applied", path}};
        if (!clamped.empty()) applied["clamped"] = clamped;
        std::printf("%s\n", json::dump(applied).c_str());
    }
    return kOk;
}

// Holds one row of diff's output: text for the plain listing and JSON values for --json. For a
// length difference, the values are counts and the unit is empty.
struct Difference {
    std::string name;
    std::string file, instrument;  // as text with the unit
    Json fileJson, instrumentJson;
    std::string unit;
};

int diff(SettingsContext &c, const std::string &path) {
    SettingValues expected;
    {
        // The scope ends before the instrument is read, so the file's values are copied into
        // expected and then removed from the store.
        const KeptStore kept;
        const int loaded = loadWhole(c, "diff", path, kUsage);
        if (loaded != kOk) return loaded;
        expected = storedSettings();
    }
    unsigned long h = 0;
    // Any failure to open gives 2, whatever status open returned, to keep diff's 0/1/2 meaning.
    if (c.open(&h) != kOk) return kUsage;
    long failed = 0;
    std::vector<SettingDifference> differences;
    const long result = readDifferences(h, expected, &failed, &differences);
    if (result != 0) {
        c.fail("settings diff: " + std::to_string(failed) + " setting(s) could not be read", result);
        return kUsage;
    }
    std::vector<Difference> found;
    for (const SettingDifference &d : differences) {
        if (d.points) {
            // For a length difference, the file and instrument fields hold counts, which are
            // printed as whole numbers.
            const auto file = static_cast<std::size_t>(d.file), instrument = static_cast<std::size_t>(d.instrument);
            found.push_back({d.name, std::to_string(file), std::to_string(instrument), file, instrument, ""});
        } else {
            found.push_back({d.name, withUnit(*d.row, d.file), withUnit(*d.row, d.instrument), json::number(d.file),
                             json::number(d.instrument), d.row->unit});
        }
    }
    if (c.json) {
        Json items = Json::array();
        for (const Difference &d : found) {
            items.push_back({{"name", d.name}, {"file", d.fileJson}, {"instrument", d.instrumentJson}, {"unit", d.unit}});
        }
        std::printf("%s\n", json::dump({{"equal", found.empty()}, {"differences", items}}).c_str());
    } else {
        for (const Difference &d : found) {
            std::printf("%-20s file %s, instrument %s\n", d.name.c_str(), d.file.c_str(), d.instrument.c_str());
        }
    }
    return found.empty() ? kOk : kFailed;
}

int show(SettingsContext &c, const std::vector<std::string> &args) {
    if (args.size() == 2) {
        // With a FILE, no instrument is opened, and the store is restored after printing.
        const KeptStore kept;
        const int loaded = loadWhole(c, "show", args[1], kFailed);
        return loaded != kOk ? loaded : printSettings(c, false);
    }
    if (!c.hasInstrument) return c.usage("settings show: give FILE, or an instrument to read (-r, --sim)");
    unsigned long h = 0;
    const int open = c.open(&h);
    if (open != kOk) return open;
    long failed = 0;
    const long result = ZQ5082_ReadSettings(h, &failed);
    if (result != 0)
        return c.fail("settings show: " + std::to_string(failed) + " setting(s) could not be read", result);
    // Only rows the instrument reports are printed.
    return printSettings(c, true);
}

}  // namespace

int runSettings(SettingsContext &c, const std::vector<std::string> &args) {
    // Runs before every subcommand, the usage paths included.
    InitialDrvVar(0);
    const std::string what = args.empty() ? "" : args[0];
    if (args.size() == 2 && (what == "snapshot" || what == "save")) return snapshot(c, args[1]);
    if (args.size() == 2 && (what == "apply" || what == "load")) return apply(c, args[1]);
    if (args.size() == 2 && what == "diff") return diff(c, args[1]);
    // show alone reads the instrument, and show with FILE reads the file; the other subcommands
    // need exactly one FILE.
    if ((args.size() == 1 || args.size() == 2) && what == "show") return show(c, args);
    if (args.size() == 2 && what == "create") {
        std::vector<char> name = cText(args[1]);
        // Writes the driver's default settings without opening an instrument.
        const long result = CreatInitFileDrvBasic(name.data());
        if (result != 0) return c.fail("settings create " + args[1], result);
        if (c.json) std::printf("%s\n", json::dump({{"created", args[1]}}).c_str());
        return kOk;
    }
    // A diff with the wrong argument count gets its own usage line, which gives status 2 like
    // diff's other troubles.
    if (what == "diff") return c.usage("settings diff FILE");
    return c.usage("settings snapshot|apply|diff|create FILE | settings show [FILE]");
}

KeptStore::KeptStore() {
    // The copy is taken under the driver's shared-data lock.
    ZQ5082_LockSharedData();
    for (const Table &t : kFileTables) {
        const auto *bytes = static_cast<const unsigned char *>(t.address);
        m_bytes.insert(m_bytes.end(), bytes, bytes + t.size);
    }
    ZQ5082_UnlockSharedData();
}

KeptStore::~KeptStore() {
    ZQ5082_LockSharedData();
    std::size_t at = 0;
    for (const Table &t : kFileTables) {
        // Restores each table byte for byte; the offset advances by each table's size in
        // kFileTables order, matching the constructor.
        std::memcpy(t.address, m_bytes.data() + at, t.size);
        at += t.size;
    }
    ZQ5082_UnlockSharedData();
}

SettingValues storedSettings() {
    SettingValues out;
    // One vector per row, in rows() order; clampedOnApply and readDifferences rely on this order.
    for (const Row &r : zq::settings::rows()) out.push_back(valuesOf(r));
    return out;
}

long readDifferences(unsigned long session, const SettingValues &expected, long *failedCount,
                     std::vector<SettingDifference> *out) {
    // The outputs are cleared first. If the read fails, the driver's result is returned with no
    // comparison made.
    out->clear();
    *failedCount = 0;
    const long result = ZQ5082_ReadSettings(session, failedCount);
    if (result != 0) return result;
    std::size_t k = 0;
    for (const Row &r : zq::settings::rows()) {
        if (k >= expected.size()) break;
        const std::vector<double> &want = expected[k++];
        // k has already advanced, so skipping a row keeps expected in step with rows().
        if (!r.query) continue;  // the instrument cannot report it
        const std::vector<double> have = valuesOf(r);
        // A length mismatch adds a points entry, and then the shared points are compared. Example:
        // 5 points in the file and 3 on the instrument gives "Name points" 5 versus 3, then a
        // comparison of points 1 to 3.
        if (r.isList() && want.size() != have.size()) {
            out->push_back({std::string(r.name) + " points", &r, true, static_cast<double>(want.size()),
                            static_cast<double>(have.size())});
        }
        for (std::size_t i = 0; i < want.size() && i < have.size(); ++i) {
            // zq::settings::same decides equality per row, so values the help counts as equal (the
            // same digits sent) are not listed.
            if (zq::settings::same(r, want[i], have[i])) continue;
            std::string name = r.name;
            if (r.isList()) name += "[" + std::to_string(i + 1) + "]";
            out->push_back({name, &r, false, want[i], have[i]});
        }
    }
    return 0;
}

}  // namespace zqcli
