// The simulated generator: executes program messages against its settings, lists,
// flatness table and status system, and builds the response message.
#ifndef ZQSIM_INSTRUMENT_H
#define ZQSIM_INSTRUMENT_H

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sim/command_tree.h"
#include "sim/errors.h"
#include "sim/faults.h"
#include "sim/parser.h"
#include "sim/settings.h"
#include "sim/status.h"

namespace zqsim {

struct CommandRow;

class Instrument {
public:
    static constexpr size_t kMaxListPoints = 1601;
    static constexpr size_t kMaxFlatnessPoints = 1601;

    struct Result {
        std::string reply;      // the response message without its line feed
        bool hasReply = false;  // false when no query produced an answer
        bool hadQuery = false;  // the message held at least one query
    };

    Instrument();

    // Executes one program message (without its line feed).
    Result execute(std::string_view message);

    // Queues an error as the parser or the server found it.
    void pushError(Error e) { m_status.pushError(e); }

    void setIdentity(std::string serial, std::string version);
    // The whole identity reply instead of this generator's (another instrument); "" restores it.
    void setIdentityText(std::string text);
    std::string identity() const;

    FaultPlan& faults() { return m_faults; }
    const StatusSystem& status() const { return m_status; }

    double value(Setting s) const { return m_values[static_cast<size_t>(s)]; }
    const std::string& text(Setting s) const { return m_texts[static_cast<size_t>(s)]; }

    enum class ListId { Frequency, Power, Dwell };
    const std::vector<double>& list(ListId id) const { return m_lists[static_cast<size_t>(id)]; }
    size_t flatnessPoints() const { return m_flatness.size(); }

    // The command table, for tests that look for ambiguous rows.
    static const std::vector<CommandRow>& commandTable();

    struct Call;

private:
    struct FlatnessPair {
        double frequency;
        double power;
    };
    using Values = std::array<double, kSettingCount>;
    using Lists = std::array<std::vector<double>, 3>;

    void executeUnit(const ProgramUnit& unit, std::vector<HeaderNode>& path, std::vector<std::string>& replies);
    void resetSettings();
    void updateConditions();
    void runSweep();

    // Parameter readers; each queues its own error and returns false on failure.
    bool readNumber(const std::string& param, const SettingDef& def, double& out);
    bool readBool(const std::string& param, double& out);
    bool readKeyword(const std::string& param, const char* const* table, double& out);
    bool readRegister(const std::string& param, double upper, uint16_t& out);
    bool wantParams(const Call& call, size_t count);

public:
    // Handlers, one per kind of row (public so the table can name them).
    void onSetting(Call& c);
    void onList(Call& c);
    void onListPoints(Call& c);
    void onAlcSearch(Call& c);
    void onListManual(Call& c);
    void onAlcBandwidth(Call& c);
    void onFlatPair(Call& c);
    void onFlatPoints(Call& c);
    void onFlatMemory(Call& c);
    void onListMemory(Call& c);
    void onInitiate(Call& c);
    void onTrigger(Call& c);
    void onSystemPreset(Call& c);
    void onUserPresetSave(Call& c);
    void onEraseAll(Call& c);
    void onNothing(Call& c);
    void onError(Call& c);
    void onVersion(Call& c);
    void onStatusRegister(Call& c);
    void onStatusPreset(Call& c);
    void onFault(Call& c);
    void onCls(Call& c);
    void onEse(Call& c);
    void onEsr(Call& c);
    void onIdn(Call& c);
    void onOpc(Call& c);
    void onRst(Call& c);
    void onSre(Call& c);
    void onStb(Call& c);
    void onTst(Call& c);

private:
    Values m_values{};
    std::array<std::string, kSettingCount> m_texts;
    Lists m_lists;
    Lists m_storedLists;
    std::vector<FlatnessPair> m_flatness;
    std::vector<FlatnessPair> m_storedFlatness;
    Values m_userPreset{};
    bool m_hasUserPreset = false;
    bool m_armed = false;  // a single sweep waits for its trigger
    StatusSystem m_status;
    FaultPlan m_faults;
    std::string m_serial = "SIM00001";
    std::string m_version = "1.0.0";
    std::string m_identityText;
};

// One row of the command tree.
struct CommandRow {
    enum class Form { Both, Set, Query, Event };
    HeaderPattern pattern;
    Form form;
    Setting setting;
    void (Instrument::*handler)(Instrument::Call&);
    int arg;
};

struct Instrument::Call {
    const ProgramUnit& unit;
    const CommandRow& row;
    std::vector<std::string>& replies;
    bool query() const { return unit.query; }
    void reply(std::string text) { replies.push_back(std::move(text)); }
};

}  // namespace zqsim

#endif
