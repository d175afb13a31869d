/*
 * Encodes and decodes XDR items and ONC RPC records. XdrReader walks a borrowed string, and its
 * first failure stays sticky. takeRecordAt first checks every fragment mark against the cap and
 * the bytes at hand, and only then joins the fragments. The header helpers build and read call and
 * reply headers, and callHeader leaves four bytes that markRecord later fills.
 */
#include "platform/rpc/xdr.h"

namespace zq {
namespace rpc {

bool XdrReader::u32(uint32_t& v)
{
    // Testing m_pos > size first keeps the subtraction from wrapping. The assignment both fails
    // the reader and returns false.
    if (!m_ok || m_pos > m_data.size() || m_data.size() - m_pos < 4) return m_ok = false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_data.data()) + m_pos;
    // Big-endian: bytes 00 00 01 02 read as 258.
    v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    m_pos += 4;
    return true;
}

bool XdrReader::i32(int32_t& v)
{
    uint32_t u;
    if (!u32(u)) return false;
    // Two's complement: 0xFFFFFFFF reads as -1.
    v = static_cast<int32_t>(u);
    return true;
}

bool XdrReader::opaque(std::string& out, size_t max)
{
    uint32_t len;
    if (!u32(len)) return false;
    // Padded in 64 bits: a length near 4 GiB must not wrap to a small one where size_t is 32-bit.
    const uint64_t padded = (static_cast<uint64_t>(len) + 3) & ~uint64_t(3);
    // Length 5 pads to 8, so 8 bytes must remain; out gets 5 bytes and the position moves by 8.
    if (len > max || m_data.size() - m_pos < padded) return m_ok = false;
    out.assign(m_data, m_pos, len);
    m_pos += static_cast<size_t>(padded);
    return true;
}

bool XdrReader::skipOpaque(size_t max)
{
    uint32_t len;
    if (!u32(len)) return false;
    // Padded in 64 bits: a length near 4 GiB must not wrap to a small one where size_t is 32-bit.
    const uint64_t padded = (static_cast<uint64_t>(len) + 3) & ~uint64_t(3);
    if (len > max || m_data.size() - m_pos < padded) return m_ok = false;
    m_pos += static_cast<size_t>(padded);
    return true;
}

void XdrWriter::u32(uint32_t v)
{
    char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                 static_cast<char>(v)};
    m_out.append(b, 4);
}

void XdrWriter::opaque(const char* bytes, size_t len)
{
    u32(static_cast<uint32_t>(len));
    m_out.append(bytes, len);
    // Pads to a multiple of 4: length 5 gets 3 zeros, and length 8 gets none.
    m_out.append((4 - len % 4) % 4, '\0');
}

int takeRecord(std::string& input, size_t max, std::string& record)
{
    size_t from = 0;
    int got = takeRecordAt(input, from, max, record);
    // On 0 or -1 the input stays untouched.
    if (got > 0) input.erase(0, from);
    return got;
}

int takeRecordAt(const std::string& input, size_t& from, size_t max, std::string& record)
{
    size_t pos = from;
    size_t total = 0;
    while (true) {
        if (input.size() - pos < 4) return 0;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(input.data()) + pos;
        uint32_t mark = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        // The top bit marks the last fragment, and the low 31 bits give its length.
        size_t length = mark & 0x7FFFFFFFu;
        // The marks count too, so empty fragments cannot pile up without end.
        total += 4 + length;
        // The cap is checked before waiting for the body, so a mark of 200 against a max of 100
        // fails at once.
        if (total > max) return -1;
        // The body is not all here yet; from stays where it was.
        if (input.size() - pos - 4 < length) return 0;
        pos += 4 + length;
        if (mark & 0x80000000u) break;
    }
    record.clear();
    record.reserve(total);
    size_t at = from;
    // The second pass rereads marks already checked by the first.
    while (at < pos) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(input.data()) + at;
        size_t length = ((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]) & 0x7FFFFFFFu;
        record.append(input, at + 4, length);
        at += 4 + length;
    }
    from = pos;
    return 1;
}

std::string frameRecord(const std::string& record)
{
    XdrWriter mark;
    // A 12-byte record gets the mark 0x8000000C.
    mark.u32(kLastFragment | static_cast<uint32_t>(record.size()));
    return mark.bytes() + record;
}

bool readCall(const std::string& record, Call& call)
{
    XdrReader r(record);
    uint32_t direction, rpcVersion, flavor;
    // The record must be a call (direction 0) and use RPC version 2.
    if (!r.u32(call.xid) || !r.u32(direction) || direction != kCall || !r.u32(rpcVersion) || rpcVersion != 2)
        return false;
    if (!r.u32(call.program) || !r.u32(call.version) || !r.u32(call.procedure)) return false;
    // Credentials and verifier: any flavour, at most 400 bytes each.
    if (!r.u32(flavor) || !r.skipOpaque(400) || !r.u32(flavor) || !r.skipOpaque(400)) return false;
    // The arguments start right after the skipped verifier.
    call.argsAt = r.position();
    return true;
}

XdrWriter replyHeader(uint32_t xid, uint32_t status)
{
    XdrWriter w;
    w.u32(xid);
    w.u32(kReply);
    w.u32(kAccepted);
    w.u32(0);  // verifier: AUTH_NONE
    w.u32(0);
    w.u32(status);
    return w;
}

XdrWriter callHeader(uint32_t xid, uint32_t program, uint32_t version, uint32_t procedure)
{
    XdrWriter w;
    w.u32(0);  // the record mark, written once the length is known
    w.u32(xid);
    w.u32(kCall);
    w.u32(2);  // RPC version
    w.u32(program);
    w.u32(version);
    w.u32(procedure);
    w.u32(0);  // credentials: AUTH_NONE
    w.u32(0);
    w.u32(0);  // verifier: AUTH_NONE
    w.u32(0);
    return w;
}

void markRecord(std::string& framed)
{
    // The mark excludes its own 4 bytes: a 48-byte frame gets 0x8000002C.
    const uint32_t mark = kLastFragment | static_cast<uint32_t>(framed.size() - 4);
    framed[0] = static_cast<char>(mark >> 24);
    framed[1] = static_cast<char>(mark >> 16);
    framed[2] = static_cast<char>(mark >> 8);
    framed[3] = static_cast<char>(mark);
}

bool readReply(const std::string& record, Reply& reply)
{
    XdrReader r(record);
    uint32_t direction, state, flavor, status;
    if (!r.u32(reply.xid) || !r.u32(direction) || direction != kReply || !r.u32(state)) return false;
    // Cleared before the denial branch, so a denied reply reads as not accepted.
    reply.accepted = false;
    // Denied (version mismatch or refused credentials): nothing more to read.
    if (state != kAccepted) return state == kDenied;
    if (!r.u32(flavor) || !r.skipOpaque(400) || !r.u32(status)) return false;
    reply.accepted = status == kSuccess;
    reply.resultsAt = r.position();
    return true;
}

}  // namespace rpc
}  // namespace zq
