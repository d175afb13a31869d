/*
 * Reads and writes DNS packets in the form multicast DNS uses. A Reader walks a received buffer
 * with bounds-checked big-endian reads and name decoding. readRecord reads one resource record,
 * parsing its data through a second Reader cut off at the record's end. readMessage reads the
 * header, questions and records into a Message and keeps nothing if any step fails. MessageWriter
 * appends to a byte string whose 12-byte header starts with zero counts: each question or record
 * is encoded whole and checked against kMaxPacket, then appended, and the matching header count is
 * raised by one.
 */
#include "platform/visa/dns_message.h"

namespace zq {
namespace dns {
namespace {

// A cursor over one buffer. u16 and bytes check the bytes left before reading and leave the
// position alone on failure; u32 may have moved two bytes when its second half fails.
class Reader {
public:
    Reader(const unsigned char *data, std::size_t len) : m_data(data), m_len(len) {}

    bool u16(std::uint16_t *v) {
        // Written as a subtraction so it cannot overflow, which holds as long as m_pos never
        // passes m_len; every read and seek in this file keeps to that.
        if (m_len - m_pos < 2) return false;
        *v = static_cast<std::uint16_t>((m_data[m_pos] << 8) | m_data[m_pos + 1]);
        m_pos += 2;
        return true;
    }
    bool u32(std::uint32_t *v) {
        std::uint16_t high = 0, low = 0;
        if (!u16(&high) || !u16(&low)) return false;
        *v = (std::uint32_t(high) << 16) | low;
        return true;
    }
    bool bytes(unsigned char *out, std::size_t n) {
        if (m_len - m_pos < n) return false;
        for (std::size_t i = 0; i < n; ++i) out[i] = m_data[m_pos + i];
        m_pos += n;
        return true;
    }

    // A name at the current position, compression pointers followed: each
    // must point before every place read so far, so the chain always ends.
    bool name(std::string *out, std::string *why) {
        out->clear();
        // at follows the labels and jumps, while m_pos moves only over the bytes that sit in
        // place: to just past the zero byte, or to just past the first pointer's two bytes.
        std::size_t at = m_pos;
        std::size_t lowest = m_pos;  // pointers must land below this
        bool jumped = false;
        int pointers = 0;
        // The decoded name's wire size, kept as labels are added: "www" then "local" gives 1 + 4 +
        // 6 = 11, tested against kMaxName after each label.
        std::size_t wireLength = 1;  // the final zero byte
        while (true) {
            if (at >= m_len) return fail(why, "a name runs past the end of the packet");
            const unsigned char length = m_data[at];
            if (length == 0) {
                if (!jumped) m_pos = at + 1;
                return true;
            }
            if ((length & 0xC0) == 0xC0) {
                if (at + 1 >= m_len) return fail(why, "a compression pointer is cut off");
                // The low six bits of the first byte and all of the second form the offset from
                // the packet start: 0xC0 0x0C points to offset 12, just past the header.
                const std::size_t target = (std::size_t(length & 0x3F) << 8) | m_data[at + 1];
                // Each target must lie below the one before, so the offsets strictly fall and the
                // chain ends; kMaxPointers also caps the work done for one name.
                if (target >= lowest) return fail(why, "a compression pointer points forward or loops");
                if (++pointers > kMaxPointers) return fail(why, "too many compression pointers in one name");
                if (!jumped) m_pos = at + 2;
                jumped = true;
                lowest = target;
                at = target;
                continue;
            }
            // Labels whose top bits are 01 or 10 are rejected here, not skipped.
            if ((length & 0xC0) != 0) return fail(why, "a label of an unknown kind");
            if (at + 1 + length > m_len) return fail(why, "a label runs past the end of the packet");
            wireLength += 1 + length;
            if (wireLength > kMaxName) return fail(why, "a name longer than 255 bytes");
            if (!out->empty()) *out += '.';
            for (std::size_t i = 0; i < length; ++i) {
                char c = static_cast<char>(m_data[at + 1 + i]);
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                // A label holding "a.b" becomes a\.b, so it cannot be read back as two labels;
                // encodeName turns the escape back into the byte.
                if (c == '.' || c == '\\') *out += '\\';
                *out += c;
            }
            at += 1 + length;
        }
    }

    std::size_t position() const { return m_pos; }
    std::size_t size() const { return m_len; }
    void seek(std::size_t pos) { m_pos = pos; }

    static bool fail(std::string *why, const char *text) {
        if (why) *why = text;
        return false;
    }

private:
    const unsigned char *m_data;
    std::size_t m_len;
    std::size_t m_pos = 0;
};

bool readRecord(Reader &r, Record *rec, const unsigned char *data, std::string *why) {
    std::uint16_t dataLength = 0;
    if (!r.name(&rec->name, why)) return false;
    if (!r.u16(&rec->type) || !r.u16(&rec->klass) || !r.u32(&rec->ttl) || !r.u16(&dataLength))
        return Reader::fail(why, "a record is cut off");
    // The data length is checked against the whole packet before any of it is parsed.
    const std::size_t start = r.position();
    if (r.size() - start < dataLength) return Reader::fail(why, "a record's data runs past the end of the packet");
    const std::size_t end = start + dataLength;
    // The record's data is read within its own length; names in it may point
    // anywhere before them, as the packet's other names may.
    Reader inner(data, end);
    // The inner reader covers the packet from its start up to the record's end. Its data stops at
    // the record, while name pointers can still reach any earlier offset.
    inner.seek(start);
    switch (rec->type) {
    case kTypePtr:
        if (!inner.name(&rec->target, why)) return false;
        break;
    case kTypeSrv:
        if (!inner.u16(&rec->priority) || !inner.u16(&rec->weight) || !inner.u16(&rec->port))
            return Reader::fail(why, "an SRV record is cut off");
        if (!inner.name(&rec->target, why)) return false;
        break;
    case kTypeA:
        if (dataLength != 4) return Reader::fail(why, "an A record's address is not 4 bytes");
        // dataLength was checked as exactly 4, so this read cannot fail; the same holds for the
        // 16-byte read below.
        inner.bytes(rec->address.data(), 4);
        break;
    case kTypeAaaa:
        if (dataLength != 16) return Reader::fail(why, "an AAAA record's address is not 16 bytes");
        inner.bytes(rec->address.data(), 16);
        break;
    case kTypeTxt:
        // Each TXT string is a length byte followed by that many bytes. The one-byte read cannot
        // fail while the position is below end. Strings past kMaxTexts are read but dropped,
        // without setting capped. Example: data 3 'a' 'b' 'c' 0 gives "abc" and "".
        while (inner.position() < end) {
            unsigned char n = 0;
            inner.bytes(&n, 1);
            if (end - inner.position() < n) return Reader::fail(why, "a TXT string runs past its record");
            std::string text(n, '\0');
            inner.bytes(reinterpret_cast<unsigned char *>(&text[0]), n);
            if (rec->texts.size() < kMaxTexts) rec->texts.push_back(std::move(text));
        }
        break;
    default:
        break;
    }
    // Moves the outer reader past the data whatever was parsed from it, so unknown types and
    // unread trailing bytes are skipped.
    r.seek(end);
    return true;
}

}  // namespace

bool readMessage(const unsigned char *data, std::size_t len, Message *out, std::string *why) {
    *out = Message();
    if (data == nullptr || len < 12) return Reader::fail(why, "shorter than a DNS header");
    if (len > kMaxPacket) return Reader::fail(why, "longer than any packet read");
    Reader r(data, len);
    std::uint16_t counts[4] = {};
    Message m;
    // The 12-byte minimum guarantees these six reads succeed. The counts are, in order, questions,
    // answers, authority and additional records.
    r.u16(&m.id);
    r.u16(&m.flags);
    for (std::uint16_t &c : counts) r.u16(&c);
    // Questions past kMaxQuestions are still parsed, so the reader reaches the records, but they
    // are not kept.
    for (std::uint32_t i = 0; i < counts[0]; ++i) {
        Question q;
        if (!r.name(&q.name, why)) return false;
        if (!r.u16(&q.type) || !r.u16(&q.klass)) return Reader::fail(why, "a question is cut off");
        if (m.questions.size() < kMaxQuestions) m.questions.push_back(std::move(q));
        else m.capped = true;
    }
    // Summed in 32 bits: at most 3 × 65535, so no overflow.
    const std::uint32_t records = std::uint32_t(counts[1]) + counts[2] + counts[3];
    for (std::uint32_t i = 0; i < records; ++i) {
        // Checked before each record, so reading stops at exactly kMaxRecords and the packet's
        // remaining bytes are not examined.
        if (m.records.size() >= kMaxRecords) {
            // The counts may claim far more than the packet holds: what is kept is bounded either way.
            m.capped = true;
            break;
        }
        Record rec;
        if (!readRecord(r, &rec, data, why)) return false;
        m.records.push_back(std::move(rec));
    }
    *out = std::move(m);
    return true;
}

// Only ASCII A to Z change; other bytes, escapes included, stay as they are.
std::string lowerName(const std::string &name) {
    std::string out = name;
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// "a.local" gives 1 'a' 5 'l' 'o' 'c' 'a' 'l' 0, nine bytes. A trailing dot adds nothing. A
// backslash takes the next character literally, and a backslash that ends the string is kept as a
// plain byte.
std::string encodeName(const std::string &dotted) {
    std::string out;
    std::string label;
    auto flush = [&]() {
        // An empty label (from "..", a leading dot or ".") or one over 63 bytes makes the whole
        // result "".
        if (label.empty() || label.size() > kMaxLabel) return false;
        out += static_cast<char>(label.size());
        out += label;
        label.clear();
        return true;
    };
    for (std::size_t i = 0; i < dotted.size(); ++i) {
        const char c = dotted[i];
        if (c == '\\' && i + 1 < dotted.size()) {
            label += dotted[++i];
        } else if (c == '.') {
            if (!flush()) return "";
        } else {
            label += c;
        }
    }
    if (!label.empty() && !flush()) return "";
    out += '\0';
    // The empty string reaches this point as the lone zero byte and is rejected by the two-byte
    // minimum.
    if (out.size() > kMaxName || out.size() < 2) return "";
    return out;
}

MessageWriter::MessageWriter(std::uint16_t id, std::uint16_t flags) {
    // Id and flags go big-endian into bytes 0 to 3. The rest of the array is zero-initialised, so
    // all four counts start at zero.
    const unsigned char header[12] = {static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id),
                                      static_cast<unsigned char>(flags >> 8), static_cast<unsigned char>(flags)};
    m_out.assign(reinterpret_cast<const char *>(header), sizeof header);
}

// Adds one to the big-endian 16-bit count at bytes at and at+1: offset 4 counts questions, 6
// answers, 10 additional records.
void MessageWriter::bump(std::size_t at) {
    unsigned v = (static_cast<unsigned char>(m_out[at]) << 8 | static_cast<unsigned char>(m_out[at + 1])) + 1;
    m_out[at] = static_cast<char>(v >> 8);
    m_out[at + 1] = static_cast<char>(v);
}

namespace {

void put16(std::string &out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

void put32(std::string &out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}

}  // namespace

bool MessageWriter::question(const std::string &name, std::uint16_t type, std::uint16_t klass) {
    const std::string wire = encodeName(name);
    // The 4 extra bytes are type and class. The size is checked before anything is appended, so a
    // failure leaves the packet as it was.
    if (wire.empty() || m_out.size() + wire.size() + 4 > kMaxPacket) return false;
    m_out += wire;
    put16(m_out, type);
    put16(m_out, klass);
    bump(4);
    return true;
}

bool MessageWriter::record(const std::string &name, std::uint16_t type, std::uint16_t klass, std::uint32_t ttl,
                           const std::string &data) {
    const std::string wire = encodeName(name);
    // 10 fixed bytes follow the name: type, class, TTL and the 16-bit data length, which is why
    // data longer than 0xFFFF bytes cannot be written.
    if (wire.empty() || data.size() > 0xFFFF || m_out.size() + wire.size() + 10 + data.size() > kMaxPacket)
        return false;
    m_out += wire;
    put16(m_out, type);
    put16(m_out, klass);
    put32(m_out, ttl);
    put16(m_out, static_cast<std::uint16_t>(data.size()));
    m_out += data;
    // Records added before startAdditional count as answers; the authority count is never raised.
    bump(m_additional ? 10 : 6);
    return true;
}

bool MessageWriter::ptr(const std::string &name, std::uint32_t ttl, const std::string &target) {
    const std::string wire = encodeName(target);
    // PTR records carry plain IN without the cache-flush bit, which the other record kinds set.
    // The target is written in full, without compression.
    return !wire.empty() && record(name, kTypePtr, kClassIn, ttl, wire);
}

bool MessageWriter::srv(const std::string &name, std::uint32_t ttl, std::uint16_t port, const std::string &target) {
    const std::string wire = encodeName(target);
    if (wire.empty()) return false;
    std::string data;
    // Priority and weight are always zero; only the port varies.
    put16(data, 0);
    put16(data, 0);
    put16(data, port);
    return record(name, kTypeSrv, kClassIn | kClassTopBit, ttl, data + wire);
}

bool MessageWriter::txt(const std::string &name, std::uint32_t ttl, const std::vector<std::string> &texts) {
    std::string data;
    for (const std::string &t : texts) {
        if (t.size() > 255) return false;
        data += static_cast<char>(t.size());
        data += t;
    }
    // An empty list is written as one empty string, a single zero byte.
    if (data.empty()) data += '\0';  // a TXT record holds at least one string
    return record(name, kTypeTxt, kClassIn | kClassTopBit, ttl, data);
}

bool MessageWriter::a(const std::string &name, std::uint32_t ttl, const unsigned char address[4]) {
    return record(name, kTypeA, kClassIn | kClassTopBit, ttl, std::string(reinterpret_cast<const char *>(address), 4));
}

bool MessageWriter::aaaa(const std::string &name, std::uint32_t ttl, const unsigned char address[16]) {
    return record(name, kTypeAaaa, kClassIn | kClassTopBit, ttl,
                  std::string(reinterpret_cast<const char *>(address), 16));
}

}  // namespace dns
}  // namespace zq
