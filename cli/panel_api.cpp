/*
 * Answers the panel's JSON API against one driver session. handle checks and parses a POST body
 * before it takes m_mutex, then dispatches by method and path, one request at a time. Driver calls
 * go through invoke or the ZQ5082_ calls, and failures become replies through failed. That reply
 * carries the text of the driver's pop-up, caught by a process-wide handler that the constructor
 * installs, and the driver's failure cause. Changes drain the instrument's error queue first, so
 * older entries are not blamed on them, and after, through verdict, to report refusals. Every
 * drained entry goes into a bounded log that status returns. Settings files pass through a
 * TempFile because the driver reads and writes them by path.
 */
#include "cli/panel_api.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "ZQ5082drive.h"
#include "cli/functions.h"
#include "cli/instrument_checks.h"
#include "cli/panel_model.h"
#include "cli/quantities.h"
#include "cli/settings.h"
#include "cli/status_registers.h"
#include "drv/settings_table.h"

namespace zqcli::panel {
namespace {

using nlohmann::json;

// The most entries m_errors keeps; drain drops the oldest beyond it.
constexpr std::size_t kLoggedErrors = 200;

// The pop-up of the driver call in progress: its own words on why it failed.
// Calls are serialised, so one text serves.
std::string m_popup;
// Set by the Api constructor and cleared by its destructor; onPopup uses its fromGbk to convert
// the driver's text when one is given.
PanelContext *m_popupContext = nullptr;

// Keeps only the latest pop-up of the current request; a null title or message reads as "".
int onPopup(const char *title, const char *message) {
    const std::string text = std::string(title ? title : "") + ": " + (message ? message : "");
    m_popup = m_popupContext && m_popupContext->fromGbk ? m_popupContext->fromGbk(text) : text;
    return 0;
}

// Installed as the driver's delay handler when the simulator started this program, so the driver's
// waits are skipped.
void noWait(double) {}

// The driver writes its error text into a 256-byte buffer that starts empty.
std::string errorText(long code) {
    char text[256] = "";
    SmartGetErrorInfo(code, text);
    return text;
}

// A file of the driver's (an init file) in the temporary directory, removed at the end.
class TempFile {
public:
    // Creates a unique file with mkstemp and keeps only its path. On Windows no file is made, ok()
    // is false, and callers answer 500. The destructor removes the file.
    TempFile() {
#if !defined(_WIN32)
        std::string pattern = (std::filesystem::temp_directory_path() / "zq5082-panel-XXXXXX").string();
        const int fd = mkstemp(&pattern[0]);
        if (fd >= 0) {
            ::close(fd);
            m_path = pattern;
        }
#endif
    }
    ~TempFile() {
        if (!m_path.empty()) std::remove(m_path.c_str());
    }
    bool ok() const { return !m_path.empty(); }
    // A writable, NUL-terminated copy of the path, the form the driver calls below are given.
    std::vector<char> name() const {
        std::vector<char> out(m_path.begin(), m_path.end());
        out.push_back('\0');
        return out;
    }
    bool write(const std::string &bytes) const {
        std::ofstream f(m_path, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // True when the stream is still good after the write, i.e. the file opened and every byte
        // went out.
        return static_cast<bool>(f);
    }
    // The result is the input stream's state, which here fails only when the file could not be
    // opened; an empty file gives an empty body.
    bool read(std::string *bytes) const {
        std::ifstream f(m_path, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        *bytes = s.str();
        return static_cast<bool>(f);
    }

private:
    std::string m_path;
};

// The names of the bits of r that are set in value, as a JSON array.
json bits(unsigned long value, const StatusRegister &r) {
    json out = json::array();
    for (const std::string &name : setBitNames(value, r)) out.push_back(name);
    return out;
}

json jsonArray(const std::vector<std::string> &items) {
    json out = json::array();
    for (const std::string &s : items) out.push_back(s);
    return out;
}

}  // namespace

// Compact JSON; invalid UTF-8 in driver texts is replaced with U+FFFD instead of throwing.
std::string dump(const json &j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The body is {"error": why}.
Reply error(int status, const std::string &why) { return Reply{status, dump(json{{"error", why}})}; }

// The handler and its context are process-wide: the latest Api built receives the pop-ups, and
// destroying any Api removes the handler.
Api::Api(PanelContext &context, unsigned long session) : m_context(context), m_session(session) {
    m_popupContext = &context;
    SetMessagePopupHandler(onPopup);
}

Api::~Api() {
    SetMessagePopupHandler(nullptr);
    m_popupContext = nullptr;
}

// Codes -10001 to -10004 are the driver refusing a value, answered 422 without a failure cause;
// any other code is 502, with the driver's cause when it gives a non-empty one. For example,
// -10003 gives 422 with "what: -10003 <driver text>" and "code".
Reply Api::failed(const std::string &what, long code) {
    // The driver's refusals of a value: -10001 too long, -10002 too few, -10003 not allowed, -10004 not matching.
    const bool refused = code <= -10001 && code >= -10004;
    json j = {{"error", what + ": " + std::to_string(code) + " " + errorText(code)}, {"code", code}};
    if (!m_popup.empty()) j["popup"] = m_popup;
    char cause[512] = "";
    if (!refused && ZQ5082_GetFailureCause(m_session, cause, sizeof cause) == 0 && cause[0]) j["cause"] = cause;
    return Reply{refused ? 422 : 502, dump(j)};
}

// Each entry gets the next sequence number; the log keeps the latest 200. out receives only this
// call's entries. The result is the driver's, and any entries it returned are logged even when it
// is non-zero.
long Api::drain(std::vector<std::string> *out) {
    std::vector<std::string> entries;
    const long result = drainInstrumentErrors(m_session, &entries);
    for (const std::string &e : entries) {
        m_errors.push_back({m_nextSeq++, e});
        if (m_errors.size() > kLoggedErrors) m_errors.pop_front();
    }
    if (out) *out = entries;
    return result;
}

// Called after a change. A refusal gives 409, with the first entry as the error and all of them in
// instrument_errors; an unreadable queue gives failed(); nothing queued gives nullopt.
std::optional<Reply> Api::verdict(const std::string &what) {
    std::vector<std::string> refused;
    const long result = drain(&refused);
    if (!refused.empty()) {
        return Reply{409, dump(json{{"error", "the instrument refused " + what + ": " + refused.front()},
                                    {"instrument_errors", jsonArray(refused)}})};
    }
    if (result != 0) return failed(what + " was sent, but the instrument's error queue could not be read", result);
    return std::nullopt;
}

Reply Api::handle(const std::string &method, const std::string &path, const std::map<std::string, std::string> &params,
                  const std::string &body) {
    // apply and diff take a settings file's raw bytes, so they skip the JSON size limit and
    // parsing; only the server's payload limit bounds them.
    const bool fileBody = path == "settings/apply" || path == "settings/diff";
    json request;
    if (method == "POST" && !fileBody) {
        // Read before the driver is taken: a large body keeps no other request waiting.
        if (body.size() > kJsonBodyLimit)
            return error(413, "the body is too large: a JSON request may have " + std::to_string(kJsonBodyLimit >> 10) +
                                  " KiB, not " + std::to_string(body.size() >> 10) + " KiB");
        // Parsed without exceptions: malformed JSON comes back as a discarded value.
        request = json::parse(body, nullptr, false);
        if (request.is_discarded()) return error(400, "the body is not JSON");
        if (!request.is_object()) return error(400, "the body must be a JSON object");
    }
    // Serialises every driver call. m_popup is cleared so failed() reports only this request's
    // pop-up.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_popup.clear();
    auto param = [&](const char *name) {
        const auto at = params.find(name);
        return at == params.end() ? std::string() : at->second;
    };
    if (method == "GET") {
        if (path == "model") return model();
        // family wins when both are given.
        if (path == "values") return values(param("family").empty() ? param("name") : param("family"));
        if (path == "status") return status();
        if (path == "list") return listShow();
        if (path == "settings/snapshot") return snapshot();
    } else if (method == "POST") {
        if (path == "settings/apply") return apply(body);
        if (path == "settings/diff") return diff(body);
        if (path == "set") return set(request);
        if (path == "exec") return exec(request);
        if (path == "list") return listLoad(request);
        if (path == "status/clear") return clearErrors();
    }
    // Unknown paths and other methods answer 404 with a list of the API.
    return error(404, "no " + method + " /api/" + path + " (the panel's API: GET model, values, status, list, "
                      "settings/snapshot; POST set, exec, list, status/clear, settings/apply, settings/diff)");
}

// Lists each family with its items as described for the page; "idn" is added only when the
// identity query succeeds.
Reply Api::model() {
    json fams = json::array();
    for (const Family &f : families()) {
        json items_ = json::array();
        for (const Item &item : items()) {
            if (item.family == f.id) items_.push_back(describe(item));
        }
        fams.push_back(json{{"id", f.id}, {"title", f.title}, {"items", items_}});
    }
    char idn[1601] = "";
    json j = {{"families", fams}, {"list_points", ZQ5082_LIST_POINTS}};
    if (ZQ5082_QurIdn(m_session, idn) == 0) j["idn"] = idn;
    return Reply{200, dump(j)};
}

// GET values?family=F: every item of F the instrument reports; values?name=N: that one.
Reply Api::values(const std::string &which) {
    const Item *one = findItem(which);
    bool known = one != nullptr;
    for (const Family &f : families()) known = known || which == f.id;
    if (!known) return error(404, "no family or setting named '" + which + "' (GET /api/model lists them)");
    json got = json::object(), failures = json::object();
    for (const Item &item : items()) {
        if (!item.query) continue;
        if (one ? &item != one : (item.family != which || item.readOnRequest)) continue;
        Result r;
        std::string usage;
        m_popup.clear();
        const long result = invoke(*item.query, m_session, {}, &r, &usage);
        if (result != 0) {
            failures[item.name] = std::to_string(result) + " " + errorText(result) + (m_popup.empty() ? "" : " (" + m_popup + ")");
            continue;
        }
        got[item.name] = shown(item, r);
    }
    return Reply{200, dump(json{{"values", got}, {"failures", failures}})};
}

// Checks the request, parses the value for the item, builds the driver's arguments, notes a clamp,
// clears the error queue, sends, then reports refusals and reads the value back.
Reply Api::set(const json &request) {
    if (!request.contains("name") || !request["name"].is_string() || !request.contains("value"))
        return error(400, "set takes {\"name\": NAME, \"value\": VALUE}, e.g. {\"name\": \"FreqCw\", \"value\": \"2.5 GHz\"}");
    const std::string name = request["name"].get<std::string>();
    const Item *item = findItem(name);
    if (!item) return error(404, "no setting named '" + name + "' (GET /api/model lists them)");
    if (!item->set) return error(422, name + " cannot be set");
    const Value v = parseValue(*item, request["value"]);
    if (!v.error.empty()) return error(422, name + ": " + v.error);
    std::vector<std::string> args;
    if (v.isText) args.push_back(v.text);
    // One number goes in its slot's unit, said (a time is never a bare number).
    const std::string unit = v.numbers.size() == 1 ? unitOf(*item->set) : "";
    for (double x : v.numbers) args.push_back(formatNumber(x) + unit);
    std::string note;
    if (item->control == Control::Number && v.numbers.size() == 1) {
        // Only a single number of a Number control is checked against its slot's limits; a
        // non-empty note makes "clamped" true.
        if (const std::optional<Limits> l = slotLimits(item->set->name)) note = clampNote(v.numbers[0], *l, item->quantity);
    }
    drain();  // what was queued before counts against nothing sent now
    Result ignored;
    std::string usage;
    const long result = invoke(*item->set, m_session, args, &ignored, &usage);
    if (!usage.empty()) return error(422, name + ": " + usage);
    if (result != 0) return failed(item->set->name, result);
    // Refusals are collected before the read-back query runs. The read-back is best effort: a
    // failed query leaves the value out.
    const std::optional<Reply> refused = verdict(name);
    json j = {{"name", name}, {"clamped", !note.empty()}};
    if (!note.empty()) j["note"] = note;
    if (item->query) {
        Result r;
        if (invoke(*item->query, m_session, {}, &r, &usage) == 0) j.update(shown(*item, r));
    }
    if (refused) {
        // A refusal still carries the name, note and read-back value, with the refusal's error and
        // instrument_errors added and its status (409) kept.
        j.update(json::parse(refused->body, nullptr, false));
        return Reply{refused->status, dump(j)};
    }
    return Reply{200, dump(j)};
}

// Same order as set, for an item without a value: clear the queue, run the action, then report
// refusals.
Reply Api::exec(const json &request) {
    if (!request.contains("name") || !request["name"].is_string())
        return error(400, "exec takes {\"name\": NAME}, e.g. {\"name\": \"Cls\"}");
    const std::string name = request["name"].get<std::string>();
    const Item *item = findItem(name);
    if (!item) return error(404, "no action named '" + name + "' (GET /api/model lists them)");
    if (!item->action) return error(422, name + " is not an action");
    drain();
    Result ignored;
    std::string usage;
    const long result = invoke(*item->action, m_session, {}, &ignored, &usage);
    if (!usage.empty()) return error(422, usage);
    if (result != 0) return failed(item->action->name, result);
    if (std::optional<Reply> refused = verdict(name)) return *refused;
    return Reply{200, dump(json{{"name", name}, {"done", true}})};
}

// Each register is read through a callback that looks up its query function by stem; a missing
// function reads as -1. The first failure names its register when failedAt is set.
Reply Api::status() {
    // An event register's bits are kept until cleared: its place in m_latched.
    static const std::map<std::string, int> latchOf = {
        {"event status", 0}, {"questionable event", 1}, {"operation event", 2}};
    std::vector<RegisterReading> readings;
    const StatusRegister *failedAt = nullptr;
    const long read = readStatusRegisters(
        [this](const char *stem, Result *reply) -> long {
            const Function *f = findFunction(stem, Role::Query);
            std::string usage;
            return f ? invoke(*f, m_session, {}, reply, &usage) : -1;
        },
        &readings, &failedAt);
    if (read != 0) return failed(std::string("reading the ") + (failedAt ? failedAt->name : "status registers"), read);
    json regs = json::array();
    for (const RegisterReading &r : readings) {
        json reg = {{"name", r.reg->name}, {"value", r.value}, {"bits", jsonArray(r.bits)}};
        const auto latch = latchOf.find(r.reg->name);
        if (latch != latchOf.end()) {
            // Event bits are ORed into m_latched, so a bit seen once stays in "seen" until
            // status/clear: 0x04 then 0x01 gives seen 0x05.
            m_latched[latch->second] |= r.value;
            reg["seen"] = m_latched[latch->second];
            reg["seen_bits"] = bits(m_latched[latch->second], *r.reg);
        }
        regs.push_back(reg);
    }
    json j = {{"registers", regs}};
    // "rf" and "mod" are true when their query returns a non-zero number; either query failing
    // fails the whole reply.
    for (const auto &[key, stem] : {std::pair<const char *, const char *>{"rf", "OutpStat"}, {"mod", "OutpModStat"}}) {
        const Function *f = findFunction(stem, Role::Query);
        Result got;
        std::string usage;
        const long result = f ? invoke(*f, m_session, {}, &got, &usage) : -1;
        if (result != 0) return failed(std::string("reading ") + stem, result);
        j[key] = got.number != 0;
    }
    // Drained last, so the log includes whatever the reads above queued. Each entry keeps its seq,
    // which tells the page which entries are new.
    const long drained = drain();
    if (drained != 0) return failed("reading the instrument's error queue", drained);
    json errors = json::array();
    for (const Logged &e : m_errors) errors.push_back(json{{"seq", e.seq}, {"text", e.text}});
    j["errors"] = errors;
    return Reply{200, dump(j)};
}

// Clears only the panel's own log and latched bits; nothing is sent to the instrument.
Reply Api::clearErrors() {
    m_errors.clear();
    for (unsigned long &l : m_latched) l = 0;
    return Reply{200, dump(json{{"cleared", true}})};
}

// For each column the point count is queried and then the list. The count is clamped to
// 0..ZQ5082_LIST_POINTS, where !(n > 0) also catches NaN, and to the list's length; non-finite
// points become null.
Reply Api::listShow() {
    const char *counts[] = {"QurSwplGetFreq", "QurSwplGetPowoffs", "QurSwplGetDwel"};
    const char *lists[] = {"QurSwplListFreq", "QurSwplListPow", "QurSwplListDwell"};
    const char *names[] = {"frequency", "power", "dwell"};
    json j = json::object();
    for (int i = 0; i < 3; ++i) {
        Result n, l;
        std::string usage;
        const Function *count = findFunction(counts[i], Role::Query);
        const Function *list = findFunction(lists[i], Role::Query);
        if (!count || !list) return error(500, "this driver has no list queries");
        long result = invoke(*count, m_session, {}, &n, &usage);
        if (result != 0) return failed(counts[i], result);
        result = invoke(*list, m_session, {}, &l, &usage);
        if (result != 0) return failed(lists[i], result);
        const std::size_t points = !(n.number > 0) ? 0
                                   : n.number > ZQ5082_LIST_POINTS ? ZQ5082_LIST_POINTS
                                                                   : static_cast<std::size_t>(n.number);
        json values = json::array();
        for (std::size_t k = 0; k < points && k < l.list.size(); ++k) {
            values.push_back(std::isfinite(l.list[k]) ? json(l.list[k]) : json(nullptr));
        }
        j[names[i]] = values;
    }
    j["units"] = {"Hz", "dBm", "ns"};
    return Reply{200, dump(j)};
}

// Each column must be an array of 2 to ZQ5082_LIST_POINTS cells. A cell is a number or a text
// parsed with that column's quantity; the first bad cell answers 422 with its 1-based index. The
// three columns must have the same length.
Reply Api::listLoad(const json &request) {
    const char *names[] = {"frequency", "power", "dwell"};
    std::vector<double> columns[3];
    for (int c = 0; c < 3; ++c) {
        if (!request.contains(names[c]) || !request[names[c]].is_array())
            return error(400, std::string("list takes {\"frequency\": [...], \"power\": [...], \"dwell\": [...]}; ") +
                                  names[c] + " is missing");
        const json &column = request[names[c]];
        if (column.size() < 2 || column.size() > ZQ5082_LIST_POINTS)
            return error(422, std::string(names[c]) + ": a list holds 2 to " + std::to_string(ZQ5082_LIST_POINTS) +
                                  " points, not " + std::to_string(column.size()));
        for (std::size_t k = 0; k < column.size(); ++k) {
            const json &cell = column[k];
            std::optional<double> x;
            std::string why = "a number or a text with its unit";
            if (cell.is_number()) {
                x = cell.get<double>();
            } else if (cell.is_string()) {
                const Parsed p = parseQuantity(cell.get<std::string>(), listQuantity(c));
                x = p.value;
                if (!p.value) why = p.error;
            }
            if (!x || !std::isfinite(*x))
                return error(422, std::string(names[c]) + " point " + std::to_string(k + 1) + ": " + why);
            columns[c].push_back(*x);
        }
    }
    if (columns[0].size() != columns[1].size() || columns[0].size() != columns[2].size())
        return error(422, "the three lists must hold as many points each");
    drain();
    // Delays are skipped only for the simulator that started this program; the handler is reset
    // after the call whether it succeeded or not.
    if (m_context.simulatorStarted) SetDelayHandler(noWait);
    const long result = ZQ5082_SetListSwepPara(m_session, columns[0].data(), columns[1].data(), columns[2].data(),
                                               static_cast<long>(columns[0].size()));
    SetDelayHandler(nullptr);
    if (result != 0) return failed("ZQ5082_SetListSwepPara", result);
    if (std::optional<Reply> refused = verdict("the list")) return *refused;
    return Reply{200, dump(json{{"points", columns[0].size()}})};
}

// The driver reads the instrument into its store and saves the store to a temporary file, whose
// bytes become a download. The file is removed when TempFile goes out of scope on every return.
Reply Api::snapshot() {
    long failedCount = 0;
    long result = ZQ5082_ReadSettings(m_session, &failedCount);
    if (result != 0) return failed(std::to_string(failedCount) + " setting(s) could not be read, nothing saved", result);
    TempFile file;
    if (!file.ok()) return error(500, "no temporary file for the snapshot (is the temporary directory writable?)");
    std::vector<char> name = file.name();
    result = ZQ5082_SaveInitFile(m_session, name.data());
    if (result != 0) return failed("saving the snapshot", result);
    Reply r;
    if (!file.read(&r.body)) return error(500, "the snapshot could not be read back from the temporary directory");
    r.type = "application/octet-stream";
    r.filename = "zq5082-settings.ini";
    return r;
}

namespace {

// Loads the bytes of an init file whole into the store; a refusal as a reply.
std::optional<Reply> loadWhole(const std::string &bytes, const char *verb) {
    if (bytes.empty()) return error(400, "the body is empty: send the settings file's bytes");
    TempFile file;
    if (!file.ok() || !file.write(bytes)) return error(500, "no temporary file for the settings (is the temporary directory writable?)");
    std::vector<char> name = file.name();
    long line = 0;
    const long result = ZQ5082_LoadInitFileWhole(0, name.data(), &line);
    if (result == -10024)
        return error(422, "not a whole settings file: reading stopped at line " + std::to_string(line) +
                              " (another file, cut short or re-encoded?); nothing " + verb);
    if (result == -10025) return error(413, std::string("the settings file is too large; nothing ") + verb);
    if (result != 0) return error(500, "loading the settings file: " + std::to_string(result) + " " + errorText(result));
    return std::nullopt;
}

}  // namespace

// InitialDrvVar(0) is called before the file is loaded and sent. The queue is drained after
// ApplySettings even when it fails. The driver's failure is reported first, then instrument
// errors, then an unreadable queue.
Reply Api::apply(const std::string &bytes) {
    InitialDrvVar(0);
    if (std::optional<Reply> refused = loadWhole(bytes, "sent")) return *refused;
    drain();
    if (m_context.simulatorStarted) SetDelayHandler(noWait);
    long failedCount = 0;
    const long result = ZQ5082_ApplySettings(m_session, &failedCount);
    SetDelayHandler(nullptr);
    std::vector<std::string> refused;
    const long drained = drain(&refused);
    if (result != 0) return failed(std::to_string(failedCount) + " setting(s) failed", result);
    if (!refused.empty())
        return Reply{409, dump(json{{"error", "the instrument reported " + std::to_string(refused.size()) +
                                                  " error(s) while the settings were applied: " + refused.front()},
                                    {"instrument_errors", jsonArray(refused)}})};
    if (drained != 0) return failed("the settings were sent, but the instrument's error queue could not be read", drained);
    return Reply{200, dump(json{{"applied", true}})};
}

Reply Api::diff(const std::string &bytes) {
    using zq::settings::Row;
    InitialDrvVar(0);
    SettingValues expected;
    {
        // The file is loaded and copied into expected while kept lives, so kept is destroyed
        // before the instrument is read.
        const KeptStore kept;
        if (std::optional<Reply> refused = loadWhole(bytes, "compared")) return *refused;
        expected = storedSettings();
    }
    long failedCount = 0;
    std::vector<SettingDifference> differences;
    const long result = readDifferences(m_session, expected, &failedCount, &differences);
    if (result != 0) return failed(std::to_string(failedCount) + " setting(s) could not be read", result);
    json found = json::array();
    for (const SettingDifference &d : differences) {
        // A list entry is compared by point count, given as plain counts with no unit; other
        // settings are formatted to their row's decimals and carry its unit.
        if (d.points) {
            found.push_back(json{{"name", d.name}, {"file", static_cast<std::size_t>(d.file)},
                                 {"instrument", static_cast<std::size_t>(d.instrument)}, {"unit", ""}});
        } else {
            found.push_back(json{{"name", d.name},
                                 {"file", zq::settings::formatted(d.file, d.row->decimals)},
                                 {"instrument", zq::settings::formatted(d.instrument, d.row->decimals)},
                                 {"unit", d.row->unit}});
        }
    }
    // "equal" is true exactly when no difference was found.
    return Reply{200, dump(json{{"equal", found.empty()}, {"differences", found}})};
}

}  // namespace zqcli::panel
