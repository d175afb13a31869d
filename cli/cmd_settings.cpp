// zq5082 settings: the instrument's setup as an init file.
#include "cli/app.h"
#include "cli/settings.h"

namespace zqcli {
namespace {

int run(Session &s, const Args &args) {
    SettingsContext c;
    c.json = s.options.json;
    // This only records whether a resource was named. Nothing is opened until runSettings calls
    // c.open.
    c.hasInstrument = !s.options.resource.empty();
    c.simulatorStarted = simulatorStarted(s);
    // Each closure captures the session by reference. It stays valid only while this call runs,
    // which the local context never outlives.
    c.open = [&s](unsigned long *handle) {
        const int status = needInstrument(s);
        *handle = s.handle;
        return status;
    };
    // Failures and notes go through the session's own reporting, so runSettings words them as
    // every other command does.
    c.fail = [&s](const std::string &what, long code) { return fail(s, what, code); };
    c.usage = [&s](const std::string &why) { return usage(s, why); };
    c.failText = [&s](const std::string &what) { return failText(s, what); };
    c.note = [&s](const std::string &text) { note(s, text); };
    return runSettings(c, args);
}

}  // namespace

extern const Command settingsCommand = {
    "settings",
    {{"settings snapshot FILE", "read the instrument's whole setup and save it"},
     {"settings apply FILE", "send a saved setup to the instrument"},
     {"settings diff FILE", "what differs between the instrument and a saved setup"},
     {"settings show [FILE]", "a saved setup, or the instrument's"},
     {"settings create FILE", "an init file of the driver's default settings"}},
    kSettingsHelp, run};

}  // namespace zqcli
