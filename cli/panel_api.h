// The panel's JSON API over one instrument session: each call takes the
// request's query parameters and body and gives a status and a body. Calls
// are serialised: the driver serves one caller at a time.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/panel.h"

namespace zqcli::panel {

// A request in JSON is small (a list of 1601 points with units is some 100 KiB);
// only a settings file may be larger.
constexpr std::size_t kJsonBodyLimit = 1u << 20;

struct Reply {
    int status = 200;
    std::string body;
    std::string type = "application/json";
    std::string filename;  // an attachment's name, or ""

    Reply() = default;
    Reply(int status_, std::string body_) : status(status_), body(std::move(body_)) {}
};

// Body of a JSON reply; texts that are not UTF-8 are mended, never refused.
std::string dump(const nlohmann::json &j);
Reply error(int status, const std::string &why);

class Api {
public:
    Api(PanelContext &context, unsigned long session);
    ~Api();

    // method "GET" or "POST"; path below /api/ ("model", "values", ...).
    Reply handle(const std::string &method, const std::string &path, const std::map<std::string, std::string> &params,
                 const std::string &body);

private:
    Reply model();
    Reply values(const std::string &family);
    Reply set(const nlohmann::json &request);
    Reply exec(const nlohmann::json &request);
    Reply status();
    Reply clearErrors();
    Reply listShow();
    Reply listLoad(const nlohmann::json &request);
    Reply snapshot();
    Reply apply(const std::string &file);
    Reply diff(const std::string &file);

    // A failed driver call as a reply: 422 for a value it refused, 502 otherwise.
    Reply failed(const std::string &what, long code);
    // Takes the instrument's error queue into the log and *entries; 0 or the failure of the read.
    long drain(std::vector<std::string> *entries = nullptr);
    // After a write: the instrument's verdict as a reply (409 for its errors,
    // 502 when its queue cannot be read), or none.
    std::optional<Reply> verdict(const std::string &what);

    PanelContext &m_context;
    unsigned long m_session;
    std::mutex m_mutex;
    struct Logged {
        long long seq;
        std::string text;
    };
    std::deque<Logged> m_errors;  // the newest entries of the instrument's error queue
    long long m_nextSeq = 1;
    unsigned long m_latched[3] = {0, 0, 0};  // event status, questionable and operation events seen since cleared
};

}  // namespace zqcli::panel
