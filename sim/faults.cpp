/*
 * Parses a fault spec into a FaultPlan and then hands the faults out one reply or message at a
 * time. A spec is a list of items, each a name with an optional "=value", separated by commas,
 * spaces, tabs or semicolons. Parsing works on a copy and commits only when every item is good, so
 * a bad spec leaves the plan unchanged. Each reply gets the delay, jitter, split, late tail and
 * line ending, plus at most one pending drop, garbage, cut, endless or long fault, which is then
 * counted down.
 */
#include "sim/faults.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zqsim {
namespace {

// The whole item is folded, value included, so "DELAY=5" is read the same as "delay=5".
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool isSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == ';'; }

}  // namespace

bool FaultPlan::apply(std::string_view spec, std::string* error)
{
    FaultPlan next = *this;
    size_t pos = 0;
    bool any = false;
    while (pos < spec.size()) {
        while (pos < spec.size() && isSeparator(spec[pos])) ++pos;
        size_t start = pos;
        while (pos < spec.size() && !isSeparator(spec[pos])) ++pos;
        // This happens only when trailing separators remain, so "delay=5," ends cleanly.
        if (start == pos) break;
        any = true;
        std::string item = lower(spec.substr(start, pos - start));
        std::string name = item;
        std::string valueText;
        bool hasValue = false;
        size_t eq = item.find('=');
        if (eq != std::string::npos) {
            name = item.substr(0, eq);
            valueText = item.substr(eq + 1);
            hasValue = true;
        }
        long value = 0;
        if (hasValue) {
            auto res = std::from_chars(valueText.data(), valueText.data() + valueText.size(), value);
            // Endless and long have their own upper bounds. An empty value, a negative value or
            // trailing text such as "5ms" is refused. The value is checked before the name, so
            // "foo=x" reports a bad value rather than an unknown item.
            const long most = name == "endless" ? kMaxEndlessBytes : name == "long" ? kMaxLongDigits : kMaxValue;
            if (valueText.empty() || res.ec != std::errc() || res.ptr != valueText.data() + valueText.size() ||
                value < 0 || value > most) {
                if (error) *error = "bad value in fault item '" + item + "'";
                return false;
            }
        }
        auto needValue = [&]() {
            if (!hasValue && error) *error = "fault item '" + name + "' needs a value";
            return hasValue;
        };
        auto noValue = [&]() {
            if (hasValue && error) *error = "fault item '" + name + "' takes no value";
            return !hasValue;
        };
        // This discards what earlier items in the same spec set, so "delay=5,clear,drop" leaves
        // only drop=1.
        if (name == "none" || name == "clear") {
            if (!noValue()) return false;
            next.clear();
        } else if (name == "delay") {
            if (!needValue()) return false;
            next.m_delayMs = static_cast<int>(value);
        } else if (name == "jitter") {
            if (!needValue()) return false;
            next.m_jitterMs = static_cast<int>(value);
        } else if (name == "drop") {
            // Drop, garbage and cut default to 1, split to 100 and crlf to on; endless defaults to
            // kDefaultEndlessBytes.
            next.m_drop = hasValue ? static_cast<int>(value) : 1;
        } else if (name == "close-after") {
            if (!needValue()) return false;
            next.m_closeAfter = static_cast<int>(value);
        } else if (name == "close-on-query") {
            if (!noValue()) return false;
            next.m_closeOnQuery = true;
        } else if (name == "split") {
            next.m_splitMs = hasValue ? static_cast<int>(value) : 100;
        } else if (name == "garbage") {
            next.m_garbage = hasValue ? static_cast<int>(value) : 1;
        } else if (name == "cut") {
            next.m_cut = hasValue ? static_cast<int>(value) : 1;
        } else if (name == "endless") {
            next.m_endlessBytes = hasValue ? static_cast<size_t>(value) : kDefaultEndlessBytes;
            // "endless=0" turns endless off.
            next.m_endless = next.m_endlessBytes > 0;
        } else if (name == "long") {
            if (!needValue()) return false;
            next.m_longDigits = static_cast<size_t>(value);
        } else if (name == "late-tail") {
            if (!needValue()) return false;
            next.m_lateTailMs = static_cast<int>(value);
        } else if (name == "errors") {
            if (!needValue()) return false;
            next.m_errors = static_cast<int>(value);
        } else if (name == "crlf") {
            next.m_crlf = hasValue ? value != 0 : true;
        } else {
            if (error) *error = "unknown fault item '" + name + "'";
            return false;
        }
    }
    // An empty spec, or one made only of separators, fails.
    if (!any) {
        if (error) *error = "empty fault spec";
        return false;
    }
    *this = next;
    return true;
}

void FaultPlan::clear() { *this = FaultPlan(); }

// Lists the active faults in a fixed order, joined by commas, or gives "none" when there are none.
std::string FaultPlan::describe() const
{
    std::string out;
    auto add = [&out](const std::string& item) {
        if (!out.empty()) out += ',';
        out += item;
    };
    if (m_delayMs) add("delay=" + std::to_string(m_delayMs));
    if (m_jitterMs) add("jitter=" + std::to_string(m_jitterMs));
    if (m_drop) add("drop=" + std::to_string(m_drop));
    if (m_closeAfter) add("close-after=" + std::to_string(m_closeAfter));
    if (m_closeOnQuery) add("close-on-query");
    if (m_splitMs) add("split=" + std::to_string(m_splitMs));
    if (m_garbage) add("garbage=" + std::to_string(m_garbage));
    if (m_crlf) add("crlf");
    if (m_cut) add("cut=" + std::to_string(m_cut));
    if (m_endless) add("endless=" + std::to_string(m_endlessBytes));
    if (m_longDigits) add("long=" + std::to_string(m_longDigits));
    if (m_lateTailMs) add("late-tail=" + std::to_string(m_lateTailMs));
    return out.empty() ? "none" : out;
}

ReplyFaults FaultPlan::takeReplyFaults()
{
    ReplyFaults f;
    f.delayMs = m_delayMs;
    if (m_jitterMs > 0) {
        // Linear congruential step. The state carries across replies, so delays vary from one
        // reply to the next. For example, jitter=3 gives a span of 7 and an offset from -3 to 3;
        // with delay=2 the result, floored at 0, falls between 0 and 5.
        m_jitterState = m_jitterState * 1664525u + 1013904223u;
        const long span = 2L * m_jitterMs + 1;
        const long offset = static_cast<long>((m_jitterState >> 8) % static_cast<unsigned long>(span)) - m_jitterMs;
        f.delayMs = static_cast<int>(std::max(0L, m_delayMs + offset));
    }
    f.splitMs = m_splitMs;
    f.lateTailMs = m_lateTailMs;
    f.crlf = m_crlf;
    // One-shot faults go in priority order: drop, then garbage, cut, endless and long. Only the
    // first pending one is applied, so drop=1,garbage=1 drops the first reply and garbles the
    // second.
    if (m_drop > 0) {
        f.drop = true;
        --m_drop;
    } else if (m_garbage > 0) {
        f.garbage = true;
        --m_garbage;
    } else if (m_cut > 0) {
        f.cut = true;
        --m_cut;
    } else if (m_endless) {
        f.endlessBytes = m_endlessBytes;
        m_endless = false;
        m_endlessBytes = 0;
    } else if (m_longDigits > 0) {
        f.longDigits = m_longDigits;
        m_longDigits = 0;
    }
    return f;
}

int FaultPlan::takeQueuedErrors()
{
    // The count is handed out once and then zeroed.
    int n = m_errors;
    m_errors = 0;
    return n;
}

bool FaultPlan::countMessage()
{
    // Zero means off. Otherwise the call is true only on the message that brings the count to
    // zero; for example, with close-after=3 the third call is true and later calls are false.
    if (m_closeAfter <= 0) return false;
    return --m_closeAfter == 0;
}

// The fixed seed makes the same length always give the same bytes. At least 8 bytes are produced,
// and line feeds are skipped so the garbage never ends a line early.
std::string garbageBytes(size_t length)
{
    if (length < 8) length = 8;
    std::string out;
    out.reserve(length);
    unsigned state = 0x2545F491u;
    while (out.size() < length) {
        state = state * 1664525u + 1013904223u;
        char c = static_cast<char>((state >> 24) & 0xFF);
        if (c == '\n') continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace zqsim
