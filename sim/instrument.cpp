/*
 * Carries out the simulated instrument's command messages. execute splits a message into program
 * units, and executeUnit resolves each unit's header against a single static table of header
 * patterns. Each table row says whether the header takes a setting, a query or an event, and which
 * handler serves it. Plain settings share onSetting, which stores numbers in m_values and text in
 * m_texts, both indexed by Setting; other headers have their own handlers. Every parameter reader
 * reports its failures by pushing errors to the status queue, and the replies are joined with ';'.
 * After each unit, updateConditions recomputes the status condition bits from the settings and
 * from whether a single sweep is armed.
 */
#include "sim/instrument.h"

#include <algorithm>
#include <cmath>

namespace zqsim {
namespace {

using Form = CommandRow::Form;
using I = Instrument;

// A status-register row's arg is group plus register, and onStatusRegister splits it again. For
// example, kOperation + kNtr = 8 + 3 = 11; since 11 >= 8 it selects the operation group, and 11 %
// 8 = 3 selects NTR.
enum StatusArg { kCondition, kEvent, kPtr, kNtr, kEnable };
enum GroupArg { kQuestionable = 0, kOperation = 8 };
// onListMemory treats every value other than kStore as a load; only onFlatMemory tells all four
// apart.
enum MemoryArg { kLoad, kStore, kPreset, kAuto };
// kErrorAll is not named in onError's switch; it reaches the default branch, which drains the
// queue.
enum ErrorArg { kErrorNext, kErrorAll, kErrorCount };
// The *TRG row passes no arg, so it gets 0, which is kBusTrigger; that makes *TRG fire only when
// the trigger source is BUS.
enum TriggerArg { kBusTrigger, kAnySource };

// Row for a plain setting: the handler is always onSetting, and the Setting picks the value slot
// it reads and writes.
CommandRow row(const char* pattern, Form form, Setting setting)
{
    return CommandRow{HeaderPattern(pattern), form, setting, &I::onSetting, 0};
}

// Row for a dedicated handler; arg reaches the handler as row.arg, so one handler can serve
// several headers.
CommandRow row(const char* pattern, Form form, void (I::*handler)(I::Call&), int arg = 0)
{
    return CommandRow{HeaderPattern(pattern), form, Setting::None, handler, arg};
}

// Order matters: executeUnit takes the first row whose pattern matches and whose form allows the
// unit, so an earlier row wins over a later one with the same header. The rows produced by
// ZQSIM_SETTING_ROWS are appended after all the hand-written ones.
std::vector<CommandRow> buildTable()
{
    using S = Setting;
    // These ids become row args that onList and onListPoints use to index m_lists; onList also
    // indexes kListDefs with them, so that array must follow the same order.
    const int freq = static_cast<int>(I::ListId::Frequency);
    const int pow = static_cast<int>(I::ListId::Power);
    const int dwell = static_cast<int>(I::ListId::Dwell);
    return {
        // Frequency and reference oscillator
        row("[:SOURce]:FREQuency[:CW]", Form::Both, S::FreqCw),
        row("[:SOURce]:FREQuency:FIXed", Form::Both, S::FreqCw),
        row("[:SOURce]:FREQuency:REFerence", Form::Both, S::FreqRef),
        row("[:SOURce]:FREQuency:REFerence:STATe", Form::Both, S::FreqRefState),
        row("[:SOURce]:FREQuency:MULTiplier", Form::Both, S::FreqMult),
        row("[:SOURce]:FREQuency:OFFset", Form::Both, S::FreqOffset),
        row("[:SOURce]:FREQuency:MODE", Form::Both, S::FreqMode),
        row("[:SOURce]:FREQuency:STARt", Form::Both, S::FreqStart),
        row("[:SOURce]:FREQuency:STOP", Form::Both, S::FreqStop),
        row("[:SOURce]:FREQuency:PLL:BWIDth", Form::Both, S::FreqPllBandwidth),
        row("[:SOURce]:ROSCillator:SOURce", Form::Both, S::RoscSource),
        row("[:SOURce]:ROSCillator:INTernal:ADJUst:SOURce", Form::Both, S::RoscAdjustSource),
        row("[:SOURce]:ROSCillator:INTernal:ADJUst", Form::Both, S::RoscAdjust),
        row("[:SOURce]:ROSCillator:INTernal:ADJUst:SAVE", Form::Event, &I::onNothing),
        // Power, ALC, attenuator, output
        row("[:SOURce]:POWer[:LEVel][:IMMediate][:AMPLitude]", Form::Both, S::PowLevel),
        row("[:SOURce]:POWer[:LEVel][:IMMediate]:OFFSet", Form::Both, S::PowOffset),
        row("[:SOURce]:POWer:ALC[:STATe]", Form::Both, S::PowAlcState),
        row("[:SOURce]:POWer:ALC:SEARch", Form::Both, &I::onAlcSearch),
        row("[:SOURce]:POWer:ALC:BANDwidth", Form::Both, &I::onAlcBandwidth),
        row("[:SOURce]:POWer:ALC:BWIDth", Form::Both, &I::onAlcBandwidth),
        row("[:SOURce]:POWer:ALC:BANDwidth:AUTO", Form::Both, S::AlcBandwidthAuto),
        row("[:SOURce]:POWer:ALC:BWIDth:AUTO", Form::Both, S::AlcBandwidthAuto),
        row("[:SOURce]:POWer:ATTenuation", Form::Both, S::PowAtt),
        row("[:SOURce]:POWer:ATTenuation:AUTO", Form::Both, S::PowAttAuto),
        row("[:SOURce]:POWer:REFerence", Form::Both, S::PowRef),
        row("[:SOURce]:POWer:REFerence:STATe", Form::Both, S::PowRefState),
        row("[:SOURce]:POWer:MODE", Form::Both, S::PowMode),
        row("[:SOURce]:POWer:STARt", Form::Both, S::PowStart),
        row("[:SOURce]:POWer:STOP", Form::Both, S::PowStop),
        row("[:SOURce]:OUTPut:BLANking[:STATe]", Form::Both, S::OutputBlanking),
        row(":OUTPut[:STATe]", Form::Both, S::OutputState),
        row(":OUTPut:MODulation[:STATe]", Form::Both, S::OutputModState),
        // User flatness correction and power meter
        row("[:SOURce]:CORRection[:STATe]", Form::Both, S::CorrState),
        row("[:SOURce]:CORRection:FLATness:POINts", Form::Query, &I::onFlatPoints),
        row("[:SOURce]:CORRection:FLATness:PAIR", Form::Set, &I::onFlatPair),
        row("[:SOURce]:CORRection:FLATness:LOAD", Form::Event, &I::onFlatMemory, kLoad),
        row("[:SOURce]:CORRection:FLATness:STORe", Form::Event, &I::onFlatMemory, kStore),
        row("[:SOURce]:CORRection:FLATness:PRESet", Form::Event, &I::onFlatMemory, kPreset),
        row("[:SOURce]:CORRection:FLATness:AUTO", Form::Event, &I::onFlatMemory, kAuto),
        row(":SYSTem:COMMunicate:PMETer:MODel", Form::Both, S::PmeterModel),
        row(":SYSTem:COMMunicate:PMETer:ADDRess", Form::Both, S::PmeterAddress),
        row(":SYSTem:COMMunicate:PMETer:CHANnel", Form::Both, S::PmeterChannel),
        // Sweeps and triggering
        row("[:SOURce]:LIST:TYPE", Form::Both, S::ListType),
        row(":INITiate:CONTinuous[:ALL]", Form::Both, S::InitContinuous),
        row(":INITiate[:IMMediate][:ALL]", Form::Event, &I::onInitiate),
        row(":TRIGger[:SEQuence]:SOURce", Form::Both, S::TrigSource),
        row(":TRIGger[:SEQuence][:IMMediate]", Form::Event, &I::onTrigger, kAnySource),
        row("[:SOURce]:LIST:TRIGger:SOURce", Form::Both, S::ListTrigSource),
        row("[:SOURce]:LIST:MODE", Form::Both, S::ListMode),
        row("[:SOURce]:LIST:MANual", Form::Both, &I::onListManual),
        row("[:SOURce]:LIST:DIRection", Form::Both, S::ListDirection),
        row("[:SOURce]:SWEep:DWELl", Form::Both, S::SweepDwell),
        row("[:SOURce]:SWEep:POINts", Form::Both, S::SweepPoints),
        row("[:SOURce]:SWEep:INDicator", Form::Both, S::SweepIndicator),
        // List sweep
        row("[:SOURce]:LIST:FREQuency", Form::Both, &I::onList, freq),
        row("[:SOURce]:LIST:FREQuency:POINts", Form::Query, &I::onListPoints, freq),
        row("[:SOURce]:LIST:POWer", Form::Both, &I::onList, pow),
        row("[:SOURce]:LIST:POWer:POINts", Form::Query, &I::onListPoints, pow),
        row("[:SOURce]:LIST:DWELl", Form::Both, &I::onList, dwell),
        row("[:SOURce]:LIST:DWELl:POINts", Form::Query, &I::onListPoints, dwell),
        row("[:SOURce]:LIST:UNIForm:DWELl:STATe", Form::Both, S::ListUniformDwellState),
        row("[:SOURce]:LIST:UNIForm:DWELl", Form::Both, S::ListUniformDwell),
        row("[:SOURce]:LIST:UNIForm:POWer:STATe", Form::Both, S::ListUniformPowerState),
        row("[:SOURce]:LIST:UNIForm:POWer", Form::Both, S::ListUniformPower),
        row(":MEMory:STORe:LIST", Form::Event, &I::onListMemory, kStore),
        row(":MEMory:LOAD:LIST", Form::Event, &I::onListMemory, kLoad),
        // Pulse modulation
        row("[:SOURce]:PULM[:STATe]", Form::Both, S::PulmState),
        row("[:SOURce]:PULM:SOURce", Form::Both, S::PulmSource),
        row("[:SOURce]:PULM:INTernal:MODE", Form::Both, S::PulmMode),
        row("[:SOURce]:PULM:INTernal:PWIDth", Form::Both, S::PulmWidth),
        row("[:SOURce]:PULM:INTernal:PERiod", Form::Both, S::PulmPeriod),
        row("[:SOURce]:PULM:INTernal:DELay", Form::Both, S::PulmDelay),
        row("[:SOURce]:PULM:POLarity", Form::Both, S::PulmPolarity),
        // Amplitude modulation
        row("[:SOURce]:AM[:STATe]", Form::Both, S::AmState),
        row("[:SOURce]:AM:SOURce", Form::Both, S::AmSource),
        row("[:SOURce]:AM:INTernal:FREQuency", Form::Both, S::AmRate),
        row("[:SOURce]:AM:DEPTh", Form::Both, S::AmDepth),
        row("[:SOURce]:AM:DEPTh:EXPonential", Form::Both, S::AmDepthExp),
        row("[:SOURce]:AM:TYPE", Form::Both, S::AmType),
        row("[:SOURce]:AM:INTernal:FUNCtion:SHAPe", Form::Both, S::AmShape),
        row("[:SOURce]:AM:MODE", Form::Both, S::AmMode),
        // Frequency modulation
        row("[:SOURce]:FM[:STATe]", Form::Both, S::FmState),
        row("[:SOURce]:FM:SOURce", Form::Both, S::FmSource),
        row("[:SOURce]:FM:INTernal:FREQuency", Form::Both, S::FmRate),
        row("[:SOURce]:FM:DEViation", Form::Both, S::FmDeviation),
        row("[:SOURce]:FM:FREQuency:BANDwidth", Form::Both, S::FmBand),
        row("[:SOURce]:FM:INTernal:FUNCtion:SHAPe", Form::Both, S::FmShape),
        row("[:SOURce]:FM:FREQuency:BWIDth", Form::Both, S::FmCoupling),
        // Phase modulation
        row("[:SOURce]:PM[:STATe]", Form::Both, S::PmState),
        row("[:SOURce]:PM:SOURce", Form::Both, S::PmSource),
        row("[:SOURce]:PM:INTernal:FREQuency", Form::Both, S::PmRate),
        row("[:SOURce]:PM:DEViation", Form::Both, S::PmDeviation),
        row("[:SOURce]:PM:BANDwidth", Form::Both, S::PmBand),
        row("[:SOURce]:PM:INTernal:FUNCtion:SHAPe", Form::Both, S::PmShape),
        row("[:SOURce]:PM:BWIDth", Form::Both, S::PmCoupling),
        // System
        row(":SYSTem:COMMunicate:GPIB[:SELF]:ADDRess", Form::Both, S::GpibAddress),
        row(":SYSTem:COMMunicate:LAN:DNS", Form::Both, S::LanDns),
        row(":SYSTem:COMMunicate:LAN:IP", Form::Both, S::LanIp),
        row(":SYSTem:COMMunicate:LAN:SUBNet", Form::Both, S::LanMask),
        row(":SYSTem:COMMunicate:LAN:GATEway", Form::Both, S::LanGateway),
        row(":SYSTem:PRESet", Form::Event, &I::onSystemPreset),
        row(":SYSTem:PRESet:TYPE", Form::Both, S::PresetType),
        row(":SYSTem:PRESet:USER:SAVE", Form::Event, &I::onUserPresetSave),
        row(":SYSTem:PANEl:LANGuage", Form::Both, S::PanelLanguage),
        row(":SYSTem:UI", Form::Both, S::UiScheme),
        row(":SYSTem:PSAVe", Form::Both, S::PowerSave),
        row(":SYSTem:PSAVe:RUN", Form::Event, &I::onNothing),
        row(":SYSTem:PSAVe:TIME:WAIT", Form::Both, S::PowerSaveWait),
        row(":SYSTem:PSAVe:OUTput:COUPling", Form::Both, S::PowerSaveCoupling),
        row(":SYSTem:SECurity:KB", Form::Both, S::SecurityKeyboard),
        row(":SYSTem:SECurity:DISPlay", Form::Both, S::SecurityDisplay),
        row(":SYSTem:SECurity:ERASall", Form::Event, &I::onEraseAll),
        row(":SYSTem:DATE:YEAR", Form::Both, S::DateYear),
        row(":SYSTem:DATE:MONTh", Form::Both, S::DateMonth),
        row(":SYSTem:DATE:DAY", Form::Both, S::DateDay),
        row(":SYSTem:TIME:HOUR", Form::Both, S::TimeHour),
        row(":SYSTem:TIME:MINUte", Form::Both, S::TimeMinute),
        row(":SYSTem:TIME:SECOnd", Form::Both, S::TimeSecond),
        row(":SYSTem:ERRor[:NEXT]", Form::Query, &I::onError, kErrorNext),
        row(":SYSTem:ERRor:ALL", Form::Query, &I::onError, kErrorAll),
        row(":SYSTem:ERRor:COUNt", Form::Query, &I::onError, kErrorCount),
        row(":SYSTem:VERSion", Form::Query, &I::onVersion),
        // Status registers
        row(":STATus:QUEStionable:CONDition", Form::Query, &I::onStatusRegister, kQuestionable + kCondition),
        row(":STATus:QUEStionable[:EVENt]", Form::Query, &I::onStatusRegister, kQuestionable + kEvent),
        row(":STATus:QUEStionable:PTRansition", Form::Both, &I::onStatusRegister, kQuestionable + kPtr),
        row(":STATus:QUEStionable:NTRansition", Form::Both, &I::onStatusRegister, kQuestionable + kNtr),
        row(":STATus:QUEStionable:ENABle", Form::Both, &I::onStatusRegister, kQuestionable + kEnable),
        row(":STATus:OPERation:CONDition", Form::Query, &I::onStatusRegister, kOperation + kCondition),
        row(":STATus:OPERation[:EVENt]", Form::Query, &I::onStatusRegister, kOperation + kEvent),
        row(":STATus:OPERation:PTRansition", Form::Both, &I::onStatusRegister, kOperation + kPtr),
        row(":STATus:OPERation:NTRansition", Form::Both, &I::onStatusRegister, kOperation + kNtr),
        row(":STATus:OPERation:ENABle", Form::Both, &I::onStatusRegister, kOperation + kEnable),
        row(":STATus:PRESet", Form::Event, &I::onStatusPreset),
        // The simulator's own control, which the driver never sends
        row(":SIMulator:FAULt", Form::Both, &I::onFault),
        // IEEE 488.2 common commands
        row("*CLS", Form::Event, &I::onCls),
        row("*ESE", Form::Both, &I::onEse),
        row("*ESR", Form::Query, &I::onEsr),
        row("*IDN", Form::Query, &I::onIdn),
        row("*OPC", Form::Both, &I::onOpc),
        row("*RST", Form::Event, &I::onRst),
        row("*SRE", Form::Both, &I::onSre),
        row("*STB", Form::Query, &I::onStb),
        row("*TRG", Form::Event, &I::onTrigger),
        row("*WAI", Form::Event, &I::onNothing),
        row("*TST", Form::Query, &I::onTst),
        // The settings declared whole.
#define ZQSIM_HEADER_ROW(id, pattern) row(pattern, Form::Both, S::id),
        ZQSIM_SETTING_ROWS(ZQSIM_NO_HEADER, ZQSIM_HEADER_ROW)
#undef ZQSIM_HEADER_ROW
    };
}

// Set and Event rows accept only the command form, and Query rows only the query form. The final
// return covers a value outside the enum.
bool formAllows(Form form, bool query)
{
    switch (form) {
    case Form::Both: return true;
    case Form::Set: return !query;
    case Form::Query: return query;
    case Form::Event: return !query;
    }
    return false;
}

// Tells mnemonics such as MIN, ON or keywords apart from numbers and quoted strings. The cast
// keeps std::isalpha defined for bytes above 127.
bool startsWithLetter(const std::string& s)
{
    return !s.empty() && std::isalpha(static_cast<unsigned char>(s[0]));
}

bool isIpv4(const std::string& s)
{
    int parts = 0;
    size_t i = 0;
    while (i <= s.size()) {
        size_t start = i;
        int value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            value = value * 10 + (s[i] - '0');
            if (value > 255 || i - start >= 3) return false;
            ++i;
        }
        if (i == start) return false;
        ++parts;
        if (i == s.size()) break;
        if (s[i] != '.') return false;
        ++i;
    }
    return parts == 4;
}

}  // namespace

// Built once, on first use, and shared by every Instrument.
const std::vector<CommandRow>& Instrument::commandTable()
{
    static const std::vector<CommandRow> table = buildTable();
    return table;
}

// Every setting starts at its default and each text setting at its default text. updateConditions
// runs so that the status conditions match these defaults before any command arrives.
Instrument::Instrument()
{
    for (size_t i = 0; i < kSettingCount; ++i) {
        const SettingDef& def = settingDef(static_cast<Setting>(i));
        m_values[i] = def.def;
        if (def.textDefault) m_texts[i] = def.textDefault;
    }
    updateConditions();
}

void Instrument::setIdentity(std::string serial, std::string version)
{
    m_serial = std::move(serial);
    m_version = std::move(version);
}

void Instrument::setIdentityText(std::string text) { m_identityText = std::move(text); }

// Text set through setIdentityText replaces the built reply as it stands; the built reply includes
// its own double quotes.
std::string Instrument::identity() const
{
    if (!m_identityText.empty()) return m_identityText;
    return "\"DRAVEK,ZQ5082K," + m_serial + "," + m_version + "\"";
}

// The header path lives only for one message, so a relative header at the start of a message has
// nothing to continue. updateConditions runs after every unit so that later units in the same
// message, such as *STB? or a condition query, see earlier changes. hadQuery is set even when the
// query failed and gave no reply.
Instrument::Result Instrument::execute(std::string_view message)
{
    Result result;
    std::vector<std::string> replies;
    std::vector<HeaderNode> path;
    for (const ProgramUnit& unit : splitMessage(message)) {
        result.hadQuery = result.hadQuery || unit.query;
        executeUnit(unit, path, replies);
        updateConditions();
    }
    // The replies are joined with ';' and no terminator; hasReply is false when no unit replied.
    result.hasReply = !replies.empty();
    for (size_t i = 0; i < replies.size(); ++i) {
        if (i) result.reply += ';';
        result.reply += replies[i];
    }
    return result;
}

// A unit that failed to parse only queues its error and leaves the path alone. Common (*) headers
// neither use nor change the path. Given a path [SOURce, FREQuency], a following "MODE" resolves
// as SOURce:FREQuency:MODE.
void Instrument::executeUnit(const ProgramUnit& unit, std::vector<HeaderNode>& path, std::vector<std::string>& replies)
{
    if (unit.error != Error::NoError) {
        pushError(unit.error);
        return;
    }
    // A header without a leading colon continues the path of the previous command.
    std::vector<HeaderNode> header;
    if (!unit.common && !unit.absolute && !path.empty()) {
        header = path;
        header.insert(header.end(), unit.nodes.begin(), unit.nodes.end());
    } else {
        header = unit.nodes;
    }

    const CommandRow* found = nullptr;
    bool knownHeader = false;
    // If a row matches the header but not the form, the search goes on, so another row with the
    // same header and a fitting form can still be found.
    for (const CommandRow& r : commandTable()) {
        if (r.pattern.common() != unit.common || !r.pattern.matches(header, false)) continue;
        knownHeader = true;
        if (formAllows(r.form, unit.query)) {
            found = &r;
            break;
        }
    }
    // When the header exists but only in another form (for example, a query of the set-only
    // FLATness:PAIR), the error is CommandError. Otherwise a second pass, with matches' second
    // argument set to true, decides between HeaderSuffixOutOfRange and UndefinedHeader.
    if (!found) {
        if (knownHeader) {
            pushError(Error::CommandError);
            return;
        }
        bool badSuffix = false;
        for (const CommandRow& r : commandTable())
            if (r.pattern.common() == unit.common && r.pattern.matches(header, true)) badSuffix = true;
        pushError(badSuffix ? Error::HeaderSuffixOutOfRange : Error::UndefinedHeader);
        return;
    }
    // The path keeps everything but the last node. It changes only once a row was found, but
    // before the parameters are checked, so a later parameter error still moves the path.
    if (!unit.common) path.assign(header.begin(), header.end() - 1);

    Call call{unit, *found, replies};
    // Event rows reject every parameter here, so their handlers never read c.unit.params.
    if (found->form == Form::Event && !unit.params.empty()) {
        pushError(Error::ParameterNotAllowed);
        return;
    }
    (this->*(found->handler))(call);
}

// Requires exactly 'count' parameters. On a mismatch it queues one error and returns false, and
// the handlers then return without changing anything.
bool Instrument::wantParams(const Call& c, size_t count)
{
    size_t n = c.unit.params.size();
    if (n < count) {
        pushError(Error::MissingParameter);
        return false;
    }
    if (n > count) {
        pushError(Error::ParameterNotAllowed);
        return false;
    }
    return true;
}

// MIN, MAX and DEF return the definition's limits or default as they stand. A numeric value goes
// through unit conversion, is rounded for Integer kinds (2.5 becomes 3), and is then clamped.
// Clamping queues DataOutOfRange but still returns true, so the caller stores the clamped value: a
// value that converts to 300 against an upper limit of 255 is stored as 255.
bool Instrument::readNumber(const std::string& param, const SettingDef& def, double& out)
{
    if (isQuoted(param)) {
        pushError(Error::DataTypeError);
        return false;
    }
    if (startsWithLetter(param)) {
        if (mnemonicMatches(param, "MINimum")) out = def.lower;
        else if (mnemonicMatches(param, "MAXimum")) out = def.upper;
        else if (mnemonicMatches(param, "DEFault")) out = def.def;
        else {
            pushError(Error::DataTypeError);
            return false;
        }
        return true;
    }
    NumericText num;
    if (!parseNumeric(param, num)) {
        pushError(Error::SyntaxError);
        return false;
    }
    Error e = toHoldingUnit(def.unit, num, out);
    if (e != Error::NoError) {
        pushError(e);
        return false;
    }
    if (def.kind == Kind::Integer && std::fabs(out) < 1e15) out = std::round(out);
    if (out > def.upper) {
        out = def.upper;
        pushError(Error::DataOutOfRange);
    } else if (out < def.lower) {
        out = def.lower;
        pushError(Error::DataOutOfRange);
    }
    return true;
}

// An unknown mnemonic is IllegalParameterValue here, not DataTypeError as in readNumber. Numbers
// are rounded and any nonzero result means on: "0.4" gives 0, while "0.5" and "-3" give 1. A
// number with a unit suffix is rejected.
bool Instrument::readBool(const std::string& param, double& out)
{
    if (isQuoted(param)) {
        pushError(Error::DataTypeError);
        return false;
    }
    if (startsWithLetter(param)) {
        if (mnemonicMatches(param, "ON")) out = 1;
        else if (mnemonicMatches(param, "OFF")) out = 0;
        else {
            pushError(Error::IllegalParameterValue);
            return false;
        }
        return true;
    }
    NumericText num;
    if (!parseNumeric(param, num)) {
        pushError(Error::SyntaxError);
        return false;
    }
    if (!num.suffix.empty()) {
        pushError(Error::SuffixNotAllowed);
        return false;
    }
    out = std::round(num.number) != 0.0 ? 1 : 0;
    return true;
}

// Numbers and quoted strings fail the letter test and give DataTypeError. The stored value is the
// keyword's index in the table.
bool Instrument::readKeyword(const std::string& param, const char* const* table, double& out)
{
    if (!startsWithLetter(param)) {
        pushError(Error::DataTypeError);
        return false;
    }
    int index = keywordIndex(table, param.c_str());
    if (index < 0) {
        pushError(Error::IllegalParameterValue);
        return false;
    }
    out = index;
    return true;
}

// Builds a throwaway Integer definition with range 0..upper, so a register value gets MIN/MAX,
// rounding and clamping like any setting; a negative value ends up as 0. 'out' is written only on
// success. The callers pass upper values no higher than 32767, which fit uint16_t.
bool Instrument::readRegister(const std::string& param, double upper, uint16_t& out)
{
    SettingDef def{"register", Kind::Integer, UnitClass::None, 0, 0, upper, nullptr, nullptr, true};
    double v = 0;
    if (!readNumber(param, def, v)) return false;
    out = static_cast<uint16_t>(v);
    return true;
}

// A query may carry a single mnemonic, and only for numeric settings; "FREQ? MAX" answers the
// upper limit instead of the value. Enum replies use the keyword's short form, and Text replies
// give the stored text as it is. A set needs exactly one parameter. A failed read leaves the value
// unchanged, while an out-of-range number is stored clamped.
void Instrument::onSetting(Call& c)
{
    const size_t index = static_cast<size_t>(c.row.setting);
    const SettingDef& def = settingDef(c.row.setting);
    double& value = m_values[index];
    bool numeric = def.kind == Kind::Real || def.kind == Kind::Integer;

    if (c.query()) {
        double shown = value;
        if (!c.unit.params.empty()) {
            // "FREQ? MAX" and friends answer a limit instead of the setting.
            const std::string& p = c.unit.params[0];
            if (!numeric || c.unit.params.size() > 1 || !startsWithLetter(p)) {
                pushError(Error::ParameterNotAllowed);
                return;
            }
            if (!readNumber(p, def, shown)) return;
        }
        switch (def.kind) {
        case Kind::Real: c.reply(formatNr3(shown)); break;
        case Kind::Integer: c.reply(formatInteger(std::llround(shown))); break;
        case Kind::Bool: c.reply(shown != 0 ? "1" : "0"); break;
        case Kind::Enum: c.reply(shortForm(def.keywords[static_cast<int>(shown)])); break;
        case Kind::Text: c.reply(m_texts[index]); break;
        }
        return;
    }

    if (!wantParams(c, 1)) return;
    const std::string& p = c.unit.params[0];
    double v = 0;
    switch (def.kind) {
    case Kind::Real:
    case Kind::Integer:
        if (readNumber(p, def, v)) value = v;
        break;
    case Kind::Bool:
        if (readBool(p, v)) value = v;
        break;
    case Kind::Enum:
        if (readKeyword(p, def.keywords, v)) value = v;
        break;
    // Every Text-kind setting goes through this branch, and only a dotted IPv4 address is
    // accepted, quoted or bare.
    case Kind::Text: {
        std::string t = unquote(p);
        if (!isIpv4(t)) {
            pushError(Error::IllegalParameterValue);
            return;
        }
        m_texts[index] = t;
        break;
    }
    }
}

// Query: the stored points joined by commas, with an empty reply for an empty list, which still
// counts as a reply. Set: 1 to kMaxListPoints plain numbers. Mnemonics such as MIN are a
// DataTypeError here, and entries are neither rounded nor read through readNumber.
void Instrument::onList(Call& c)
{
    static const SettingDef kListDefs[] = {
        {"ListFrequency", Kind::Real, UnitClass::Frequency, 1e9, 9e3, 6e9, nullptr, nullptr, false},
        {"ListPower", Kind::Real, UnitClass::Relative, 0, -600, 600, nullptr, nullptr, false},
        {"ListDwell", Kind::Real, UnitClass::Time, 1000, 1000, 6e10, nullptr, nullptr, false},
    };
    std::vector<double>& list = m_lists[static_cast<size_t>(c.row.arg)];
    const SettingDef& def = kListDefs[c.row.arg];

    if (c.query()) {
        if (!wantParams(c, 0)) return;
        std::string text;
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) text += ',';
            text += formatShortest(list[i]);
        }
        c.reply(std::move(text));
        return;
    }
    const auto& params = c.unit.params;
    if (params.empty()) {
        pushError(Error::MissingParameter);
        return;
    }
    if (params.size() > kMaxListPoints) {
        pushError(Error::TooMuchData);
        return;
    }
    // Read into a copy: one bad entry leaves the list as it was. Out-of-range entries are
    // clamped and reported once for the whole list.
    std::vector<double> next;
    next.reserve(params.size());
    bool clamped = false;
    for (const std::string& p : params) {
        if (startsWithLetter(p) || isQuoted(p)) {
            pushError(Error::DataTypeError);
            return;
        }
        NumericText num;
        double v = 0;
        if (!parseNumeric(p, num)) {
            pushError(Error::SyntaxError);
            return;
        }
        Error e = toHoldingUnit(def.unit, num, v);
        if (e != Error::NoError) {
            pushError(e);
            return;
        }
        // For example, three entries with two out of range store three points, two of them
        // clamped, and queue a single DataOutOfRange.
        if (v > def.upper) v = def.upper, clamped = true;
        if (v < def.lower) v = def.lower, clamped = true;
        next.push_back(v);
    }
    if (clamped) pushError(Error::DataOutOfRange);
    list.swap(next);
}

void Instrument::onListPoints(Call& c)
{
    if (!wantParams(c, 0)) return;
    c.reply(formatInteger(static_cast<long long>(m_lists[static_cast<size_t>(c.row.arg)].size())));
}

// ONCE must be caught before readBool, which would reject it as IllegalParameterValue.
void Instrument::onAlcSearch(Call& c)
{
    double& value = m_values[static_cast<size_t>(Setting::PowSearch)];
    if (c.query()) {
        if (!wantParams(c, 0)) return;
        c.reply(value != 0 ? "1" : "0");
        return;
    }
    if (!wantParams(c, 1)) return;
    // ONCE runs one search now and leaves the search state as it was.
    if (startsWithLetter(c.unit.params[0]) && mnemonicMatches(c.unit.params[0], "ONCE")) return;
    double v = 0;
    if (readBool(c.unit.params[0], v)) value = v;
}

// The manual point is one of the selected sweep's points: SWEep:POINts of the
// step sweep, or the loaded frequency list's length in the list sweep (no
// bound while no list is loaded). A point beyond them is clamped to the last.
void Instrument::onListManual(Call& c)
{
    const size_t index = static_cast<size_t>(Setting::ListManual);
    if (c.query()) {
        if (wantParams(c, 0)) c.reply(formatInteger(std::llround(m_values[index])));
        return;
    }
    if (!wantParams(c, 1)) return;
    double v = 0;
    if (!readNumber(c.unit.params[0], settingDef(Setting::ListManual), v)) return;
    // Picks the bound. For example, with the list type set to LIST and a 5-point frequency list,
    // "MAN 9" stores 5 and queues DataOutOfRange. With any other list type the bound is
    // SweepPoints, even when no list is loaded.
    const double listType = 1;  // LIST in the list type table
    const auto& freq = m_lists[static_cast<size_t>(ListId::Frequency)];
    double points = settingDef(Setting::ListManual).upper;
    if (m_values[static_cast<size_t>(Setting::ListType)] != listType) points = m_values[static_cast<size_t>(Setting::SweepPoints)];
    else if (!freq.empty()) points = static_cast<double>(freq.size());
    if (v > points) {
        v = points;
        pushError(Error::DataOutOfRange);
    }
    m_values[index] = v;
}

// The value is stored as an index 0..3 into the four fixed bandwidths, and a query replies with
// the matching kKwAlcBandwidth entry. A set must convert to one of the four within a relative
// 1e-6: 1000.0005 Hz differs from 1 kHz by 5e-4, below 1e-3, so it gives index 1. Any other value
// is rejected rather than rounded to the nearest.
void Instrument::onAlcBandwidth(Call& c)
{
    static const double kBandwidths[] = {100.0, 1e3, 1e4, 1e5};
    double& value = m_values[static_cast<size_t>(Setting::AlcBandwidth)];
    if (c.query()) {
        if (!wantParams(c, 0)) return;
        c.reply(kKwAlcBandwidth[static_cast<int>(value)]);
        return;
    }
    if (!wantParams(c, 1)) return;
    const std::string& p = c.unit.params[0];
    if (startsWithLetter(p) || isQuoted(p)) {
        pushError(Error::DataTypeError);
        return;
    }
    NumericText num;
    double hz = 0;
    if (!parseNumeric(p, num)) {
        pushError(Error::SyntaxError);
        return;
    }
    Error e = toHoldingUnit(UnitClass::Frequency, num, hz);
    if (e != Error::NoError) {
        pushError(e);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(hz - kBandwidths[i]) < 1e-6 * kBandwidths[i]) {
            value = i;
            return;
        }
    }
    pushError(Error::IllegalParameterValue);
}

void Instrument::onFlatPair(Call& c)
{
    static const SettingDef kFreq{"PairFrequency", Kind::Real, UnitClass::Frequency, 0, 9e3, 6e9, nullptr, nullptr, false};
    static const SettingDef kPow{"PairPower", Kind::Real, UnitClass::Level, 0, -127, 25, nullptr, nullptr, false};
    // Both values go through readNumber, so an out-of-range pair is stored clamped. If the
    // frequency reads but the power fails, nothing is stored, though an error from the frequency
    // may already be queued.
    if (!wantParams(c, 2)) return;
    double f = 0, p = 0;
    if (!readNumber(c.unit.params[0], kFreq, f) || !readNumber(c.unit.params[1], kPow, p)) return;
    // The table is kept sorted by frequency; a pair at a known frequency replaces it.
    auto it = std::lower_bound(m_flatness.begin(), m_flatness.end(), f,
                               [](const FlatnessPair& a, double freq) { return a.frequency < freq; });
    // Replacement needs an exactly equal frequency. Replacing still works when the table is full;
    // only a new frequency is refused.
    if (it != m_flatness.end() && it->frequency == f) {
        it->power = p;
        return;
    }
    if (m_flatness.size() >= kMaxFlatnessPoints) {
        pushError(Error::TooMuchData);
        return;
    }
    m_flatness.insert(it, FlatnessPair{f, p});
}

void Instrument::onFlatPoints(Call& c)
{
    if (!wantParams(c, 0)) return;
    c.reply(formatInteger(static_cast<long long>(m_flatness.size())));
}

// Load and store copy the whole table. kAuto falls to the default branch and leaves the table as
// it is.
void Instrument::onFlatMemory(Call& c)
{
    switch (c.row.arg) {
    case kLoad: m_flatness = m_storedFlatness; break;
    case kStore: m_storedFlatness = m_flatness; break;
    case kPreset: m_flatness.clear(); break;
    default: break;  // the automatic calibration needs a power meter; it completes at once
    }
}

// All three lists are saved or restored together; loading before any store empties them.
void Instrument::onListMemory(Call& c)
{
    if (c.row.arg == kStore) m_storedLists = m_lists;
    else m_lists = m_storedLists;
}

// Disarms, then sets the sweeping bit and clears it again, so the operation group sees the bit
// rise and fall within one call. The waiting-for-trigger bit is cleared as well.
void Instrument::runSweep()
{
    m_armed = false;
    StatusGroup& oper = m_status.operation;
    uint16_t idle = static_cast<uint16_t>(oper.condition & ~(kOperSweeping | kOperWaitingForTrigger));
    oper.setCondition(static_cast<uint16_t>(idle | kOperSweeping));
    oper.setCondition(idle);
}

// Index 0 of the trigger source runs the sweep at once. Any other source arms the instrument, and
// the following updateConditions turns arming into the waiting-for-trigger bit.
void Instrument::onInitiate(Call&)
{
    // While sweeping continuously there is nothing to start.
    if (m_values[static_cast<size_t>(Setting::InitContinuous)] != 0) return;
    if (m_values[static_cast<size_t>(Setting::TrigSource)] == 0) runSweep();  // IMMediate
    else m_armed = true;
}

// Trace: with the source set to BUS, INIT arms the instrument and *TRG runs the sweep. A second
// *TRG then gives TriggerIgnored, because runSweep disarmed it.
void Instrument::onTrigger(Call& c)
{
    // *TRG is a bus trigger; :TRIGger:IMMediate fires whatever the source.
    const double bus = 1;  // index of BUS in the trigger source table
    bool sourceOk = c.row.arg == kAnySource || m_values[static_cast<size_t>(Setting::TrigSource)] == bus;
    if (!m_armed || !sourceOk) {
        pushError(Error::TriggerIgnored);
        return;
    }
    runSweep();
}

// Called after each unit and from the constructor. The questionable frequency bit follows an
// EXTernal reference. Sweeping is on when the frequency mode is LIST or the power mode has index
// 1, and continuous initiation is on; continuous mode also drops any armed single sweep. This can
// set the sweeping bit again after runSweep cleared it.
void Instrument::updateConditions()
{
    auto v = [this](Setting s) { return m_values[static_cast<size_t>(s)]; };
    const double external = 1;  // index of EXTernal in the reference source table
    uint16_t ques = m_status.questionable.condition;
    ques = static_cast<uint16_t>(v(Setting::RoscSource) == external ? ques | kQuesFrequency : ques & ~kQuesFrequency);
    m_status.questionable.setCondition(ques);

    const double list = 2;  // LIST in the frequency mode table
    bool sweepMode = v(Setting::FreqMode) == list || v(Setting::PowMode) == 1;
    bool sweeping = sweepMode && v(Setting::InitContinuous) != 0;
    if (v(Setting::InitContinuous) != 0) m_armed = false;  // no single sweep waits while sweeping on
    uint16_t oper = m_status.operation.condition;
    oper = static_cast<uint16_t>(sweeping ? oper | kOperSweeping : oper & ~kOperSweeping);
    oper = static_cast<uint16_t>(m_armed ? oper | kOperWaitingForTrigger : oper & ~kOperWaitingForTrigger);
    m_status.operation.setCondition(oper);
}

// Settings marked keepOnReset survive. Lists, flatness tables, the status registers and the user
// preset are not touched here.
void Instrument::resetSettings()
{
    for (size_t i = 0; i < kSettingCount; ++i) {
        const SettingDef& def = settingDef(static_cast<Setting>(i));
        if (def.keepOnReset) continue;
        m_values[i] = def.def;
        if (def.textDefault) m_texts[i] = def.textDefault;
    }
    m_armed = false;
}

// With the USER type and a saved preset, only m_values are restored, and keepOnReset settings are
// skipped; text settings keep their current text. Without a saved preset, USER falls back to the
// same reset as *RST.
void Instrument::onSystemPreset(Call&)
{
    const double user = 1;  // USER in the preset type table
    if (m_values[static_cast<size_t>(Setting::PresetType)] == user && m_hasUserPreset) {
        for (size_t i = 0; i < kSettingCount; ++i)
            if (!settingDef(static_cast<Setting>(i)).keepOnReset) m_values[i] = m_userPreset[i];
        m_armed = false;
        return;
    }
    resetSettings();
}

// Saves every value, including keepOnReset ones, which onSystemPreset then skips on restore.
void Instrument::onUserPresetSave(Call&)
{
    m_userPreset = m_values;
    m_hasUserPreset = true;
}

// Clears the stored data and the user preset but leaves the current settings as they are.
void Instrument::onEraseAll(Call&)
{
    for (auto& l : m_lists) l.clear();
    for (auto& l : m_storedLists) l.clear();
    m_flatness.clear();
    m_storedFlatness.clear();
    m_hasUserPreset = false;
}

void Instrument::onNothing(Call&) {}

// Entries have the form code,"text". ALL pops at least once, because of the do-while, and then
// keeps going until the queue is empty, so it always answers at least one entry.
void Instrument::onError(Call& c)
{
    if (!wantParams(c, 0)) return;
    auto entry = [](Error e) {
        return formatInteger(static_cast<int>(e)) + ",\"" + std::string(errorText(e)) + "\"";
    };
    switch (c.row.arg) {
    case kErrorNext:
        c.reply(entry(m_status.popError()));
        break;
    case kErrorCount:
        c.reply(formatInteger(static_cast<long long>(m_status.errorCount())));
        break;
    default: {
        std::string all;
        do {
            if (!all.empty()) all += ',';
            all += entry(m_status.popError());
        } while (m_status.errorCount() > 0);
        c.reply(std::move(all));
    }
    }
}

void Instrument::onVersion(Call& c)
{
    if (!wantParams(c, 0)) return;
    c.reply("1999.0");
}

// CONDition and EVENt rows are query-only, so a set reaches only PTR, NTR or ENABle. A written
// value is clamped to 0..32767, and a failed read leaves the register unchanged.
void Instrument::onStatusRegister(Call& c)
{
    StatusGroup& g = c.row.arg >= kOperation ? m_status.operation : m_status.questionable;
    int which = c.row.arg % kOperation;
    uint16_t* reg = nullptr;
    switch (which) {
    case kCondition: reg = &g.condition; break;
    case kEvent: reg = &g.event; break;
    case kPtr: reg = &g.ptr; break;
    case kNtr: reg = &g.ntr; break;
    default: reg = &g.enable; break;
    }
    if (c.query()) {
        if (!wantParams(c, 0)) return;
        c.reply(formatInteger(*reg));
        // The reply is formed before the clear, so the caller sees the bits that were set.
        if (which == kEvent) *reg = 0;  // reading an event register clears it
        return;
    }
    if (!wantParams(c, 1)) return;
    readRegister(c.unit.params[0], 32767, *reg);
}

void Instrument::onStatusPreset(Call&)
{
    m_status.questionable.preset();
    m_status.operation.preset();
}

// A query answers describe() in double quotes. A set unquotes each parameter and joins them with
// commas: "delay=100 drop=2" passes through as one spec, and a bare NONE becomes "NONE". The parse
// error text is discarded and only IllegalParameterValue is queued.
void Instrument::onFault(Call& c)
{
    if (c.query()) {
        if (!wantParams(c, 0)) return;
        c.reply("\"" + m_faults.describe() + "\"");
        return;
    }
    if (c.unit.params.empty()) {
        pushError(Error::MissingParameter);
        return;
    }
    // Either one quoted spec or bare words such as NONE.
    std::string spec;
    for (const std::string& p : c.unit.params) {
        if (!spec.empty()) spec += ',';
        spec += unquote(p);
    }
    if (!m_faults.apply(spec, nullptr)) pushError(Error::IllegalParameterValue);
    // Queued errors are handed out even after a failed apply, one CommandError per count.
    for (int n = m_faults.takeQueuedErrors(); n > 0; --n) pushError(Error::CommandError);
}

void Instrument::onCls(Call&)
{
    m_status.clear();
}

void Instrument::onEse(Call& c)
{
    if (c.query()) {
        if (wantParams(c, 0)) c.reply(formatInteger(m_status.ese));
        return;
    }
    if (!wantParams(c, 1)) return;
    uint16_t v = 0;
    // Clamped to 0..255 by readRegister before it is narrowed to eight bits.
    if (readRegister(c.unit.params[0], 255, v)) m_status.ese = static_cast<uint8_t>(v);
}

// Reading the event status register clears it.
void Instrument::onEsr(Call& c)
{
    if (!wantParams(c, 0)) return;
    c.reply(formatInteger(m_status.esr));
    m_status.esr = 0;
}

void Instrument::onIdn(Call& c)
{
    if (wantParams(c, 0)) c.reply(identity());
}

void Instrument::onOpc(Call& c)
{
    // Every operation of the simulator is complete when its command returns.
    if (c.query()) {
        if (wantParams(c, 0)) c.reply("1");
        return;
    }
    // The operation-complete bit is set immediately, since nothing is pending.
    m_status.esr |= kEsrOperationComplete;
}

// Resets only the settings; the status registers, lists and stored data stay.
void Instrument::onRst(Call&)
{
    resetSettings();
}

void Instrument::onSre(Call& c)
{
    if (c.query()) {
        if (wantParams(c, 0)) c.reply(formatInteger(m_status.sre));
        return;
    }
    if (!wantParams(c, 1)) return;
    uint16_t v = 0;
    // Bit 6 (request service) cannot be enabled.
    if (readRegister(c.unit.params[0], 255, v)) m_status.sre = static_cast<uint8_t>(v & ~kStbRequestService);
}

// c.replies holds the replies of earlier units in this message, so statusByte learns whether a
// reply is already pending.
void Instrument::onStb(Call& c)
{
    if (!wantParams(c, 0)) return;
    c.reply(formatInteger(m_status.statusByte(!c.replies.empty())));
}

void Instrument::onTst(Call& c)
{
    if (wantParams(c, 0)) c.reply("0");
}

}  // namespace zqsim
