/*
 * Writes and reads the session record text: a header line made of kFormatName and kVersion, then
 * lines shaped "+MS SESSION KIND fields". quote and formatLine build lines, and unquote and
 * parseLine take them apart again. m_kinds maps each Kind to its word in both directions.
 * parseRecord splits a text into lines, checks headers, and gathers each parsed Line, or gives the
 * 1-based number of the first bad line and its reason.
 */
#include "platform/visa/trace_record.h"

#include <cstdio>
#include <cstring>

namespace zq {
namespace record {
namespace {

struct KindRow {
    Kind kind;
    const char *name;
};
// Both kindName and parseLine search this table, so one row defines how a kind is written and
// read.
const KindRow m_kinds[] = {
    {Kind::Open, "open"}, {Kind::Write, "write"}, {Kind::Read, "read"},
    {Kind::Close, "close"}, {Kind::Call, "call"}, {Kind::Note, "note"},
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool sessionChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

std::string byteText(unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", c);
    return buf;
}

// Reads the quoted field at text[at] (on its opening quote); `at` ends past the closing quote.
bool unquote(const std::string &text, std::size_t &at, std::string &out, std::string *why) {
    out.clear();
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        unsigned char u = static_cast<unsigned char>(c);
        // quote escapes every control byte and every non-ASCII byte, so a raw one means the line
        // did not come from quote.
        if (u < 0x20 || u > 0x7E) {
            *why = "unescaped byte " + byteText(u) + " in a quoted field";
            return false;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end drops out of the loop to "quoted field not closed".
        if (++at >= text.size()) break;
        switch (text[at]) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            int hi = at + 1 < text.size() ? hexDigit(text[at + 1]) : -1;
            int lo = at + 2 < text.size() ? hexDigit(text[at + 2]) : -1;
            if (hi < 0 || lo < 0) {
                *why = "bad escape \\x (two hex digits follow it)";
                return false;
            }
            // Example: \x0A gives hi 0 and lo 10, which is byte 10. at moves past both digits.
            out += static_cast<char>(hi * 16 + lo);
            at += 2;
            break;
        }
        default:
            *why = std::string("bad escape \\") + text[at];
            return false;
        }
    }
    *why = "quoted field not closed";
    return false;
}

bool parseHeader(const std::string &text, std::string *why) {
    const std::size_t nameLen = std::strlen(kFormatName);
    // The length is checked before text[nameLen] is read. A header has the name, one space and at
    // least one character of version.
    if (text.compare(0, nameLen, kFormatName) != 0 || text.size() < nameLen + 2 || text[nameLen] != ' ') {
        *why = std::string("not a session record: the first line is not '") + kFormatName + " " +
               std::to_string(kVersion) + "'";
        return false;
    }
    std::size_t end = text.find(' ', nameLen + 1);
    // The version runs up to the next space or the end of the line, so text after it is ignored.
    std::string version = text.substr(nameLen + 1, end == std::string::npos ? std::string::npos : end - nameLen - 1);
    if (version != std::to_string(kVersion)) {
        *why = "unknown version '" + version + "' (this reader knows version " + std::to_string(kVersion) + ")";
        return false;
    }
    return true;
}

// Example: +12 0x00000001 read "OK\n" count=64 -> 0x00000000 ret=3 gives elapsedMs 12, session
// "0x00000001", kind Read, bytes "OK" plus a newline, and status 0. count and ret are skipped.
bool parseLine(const std::string &text, Line &line, std::string *why) {
    std::size_t at = 0;
    if (text.empty() || text[0] != '+') {
        *why = "a line begins with +MS, the milliseconds since the previous line";
        return false;
    }
    ++at;
    std::size_t digits = 0;
    line.elapsedMs = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Twelve digits at most keep elapsedMs below 10^12, so the running sum cannot overflow.
        if (++digits > 12) {
            *why = "time too large";
            return false;
        }
        line.elapsedMs = line.elapsedMs * 10 + (text[at++] - '0');
    }
    if (digits == 0 || at >= text.size() || text[at] != ' ') {
        *why = "bad time (+MS, milliseconds since the previous line)";
        return false;
    }
    std::size_t start = ++at;
    while (at < text.size() && sessionChar(text[at])) ++at;
    // A session is 1 to 32 characters of letters, digits, '_' or '-', and a space must follow it,
    // so a line with no kind fails here.
    if (at == start || at - start > 32 || at >= text.size() || text[at] != ' ') {
        *why = "bad session (letters, digits, '_' or '-'; '-' for none)";
        return false;
    }
    line.session = text.substr(start, at - start);
    start = ++at;
    while (at < text.size() && text[at] != ' ') ++at;
    const std::string kind = text.substr(start, at - start);
    bool known = false;
    for (const KindRow &row : m_kinds) {
        if (kind == row.name) {
            line.kind = row.kind;
            known = true;
        }
    }
    if (!known) {
        *why = "unknown line kind '" + kind + "'";
        return false;
    }
    line.hasBytes = false;
    line.hasStatus = false;
    line.bytes.clear();
    bool statusNext = false;
    // Each turn of the loop takes one space and then one field. Two spaces in a row give an empty
    // unquoted field, and the next turn fails on its non-space.
    while (at < text.size()) {
        if (text[at] != ' ') {
            *why = "fields are separated by one space";
            return false;
        }
        ++at;
        std::string field;
        bool quoted = at < text.size() && text[at] == '"';
        if (quoted) {
            if (!unquote(text, at, field, why)) return false;
            if (at < text.size() && text[at] != ' ') {
                *why = "a quoted field is followed by a space";
                return false;
            }
        } else {
            start = at;
            while (at < text.size() && text[at] != ' ') ++at;
            field = text.substr(start, at - start);
        }
        if (statusNext) {
            std::uint32_t status = 0;
            // A status is 0x plus 1 to 8 hex digits, at most 10 characters, so it fits in 32 bits.
            bool ok = !quoted && field.size() >= 3 && field.size() <= 10 && field[0] == '0' && field[1] == 'x';
            for (std::size_t i = 2; ok && i < field.size(); ++i) {
                int d = hexDigit(field[i]);
                ok = d >= 0;
                // A bad digit adds 0 rather than -1. The loop then stops, and ok reports the
                // failure.
                status = status * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
            }
            if (!ok) {
                *why = "bad status '" + field + "' after '->' (0x and up to 8 hex digits)";
                return false;
            }
            line.status = status;
            line.hasStatus = true;
            statusNext = false;
        } else if (quoted && !line.hasBytes && !line.hasStatus) {
            line.bytes = field;
            line.hasBytes = true;
        } else if (!quoted && field == "->" && !line.hasStatus) {
            statusNext = true;
        }
    }
    if (statusNext) {
        *why = "a status follows '->'";
        return false;
    }
    // Open, write and read lines need their quoted field, and a read line also needs a status.
    // Close, call and note lines need neither.
    if ((line.kind == Kind::Open || line.kind == Kind::Write || line.kind == Kind::Read) && !line.hasBytes) {
        *why = std::string("a ") + kindName(line.kind) + " line holds its " +
               (line.kind == Kind::Open ? "resource" : "bytes") + " as a quoted field";
        return false;
    }
    if (line.kind == Kind::Read && !line.hasStatus) {
        *why = "a read line ends with '-> STATUS'";
        return false;
    }
    return true;
}

}  // namespace

std::string headerLine() { return std::string(kFormatName) + " " + std::to_string(kVersion) + "\n"; }

std::string quote(const void *data, std::size_t len) {
    const unsigned char *p = static_cast<const unsigned char *>(data);
    std::string out = "\"";
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char c = p[i];
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out += static_cast<char>(c);
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    }
    out += '"';
    return out;
}

const char *kindName(Kind kind) {
    for (const KindRow &row : m_kinds) {
        if (row.kind == kind) return row.name;
    }
    // A kind that is not in the table is written as "note".
    return "note";
}

std::string formatLine(long long elapsedMs, const std::string &session, Kind kind, const std::string &fields) {
    // An empty session is written as "-", and a negative time as +0, so formatLine's output always
    // passes parseLine's checks on time and session.
    std::string line = "+" + std::to_string(elapsedMs < 0 ? 0 : elapsedMs) + " " + (session.empty() ? "-" : session) +
                       " " + kindName(kind);
    if (!fields.empty()) line += " " + fields;
    line += "\n";
    return line;
}

bool parseRecord(const std::string &text, std::vector<Line> &lines, std::size_t *badLine, std::string *why) {
    lines.clear();
    std::size_t number = 0;
    std::size_t at = 0;
    bool sawHeader = false;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string content = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        ++number;
        // A trailing carriage return is removed, so files with CRLF line endings parse the same
        // way.
        if (!content.empty() && content.back() == '\r') content.pop_back();
        std::string reason;
        bool ok = true;
        // The first line must be the header. Blank lines and comment lines are skipped only after
        // it.
        if (!sawHeader) {
            ok = parseHeader(content, &reason);
            sawHeader = ok;
        } else if (content.empty() || content[0] == '#') {
            continue;
        } else if (content.compare(0, std::strlen(kFormatName), kFormatName) == 0) {
            // A later header line starts a record appended to the previous one. It is checked, but
            // it adds no Line.
            ok = parseHeader(content, &reason);  // records joined end to end
        } else {
            Line line;
            line.number = number;
            ok = parseLine(content, line, &reason);
            if (ok) lines.push_back(std::move(line));
        }
        // On any failure no lines are returned, and badLine is the 1-based number of the line that
        // failed.
        if (!ok) {
            *badLine = number;
            *why = reason;
            lines.clear();
            return false;
        }
    }
    // This is reached only for a text with no line at all. Any first line that is not a header has
    // already failed in parseHeader.
    if (!sawHeader) {
        *badLine = 1;
        *why = "empty file: a session record begins with '" + headerLine().substr(0, headerLine().size() - 1) + "'";
        return false;
    }
    return true;
}

}  // namespace record
}  // namespace zq
