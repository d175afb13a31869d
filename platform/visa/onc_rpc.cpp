#include "platform/visa/onc_rpc.h"

#include <chrono>
#include <cstring>
#include <new>

#include "platform/visa/tcp_connect.h"

namespace zq {
namespace visa {
namespace {

using rpc::kLastFragment;
// Room for the call or reply header around the arguments or results.
constexpr std::size_t kHeaderRoom = 512;

// Where the record mark is followed by the transaction id, and the procedure,
// in a call header (mark, xid, CALL, RPC version, program, version, procedure).
constexpr std::size_t kXidAt = 4;
constexpr std::size_t kProcedureAt = 24;
// The message and reply buffers are kept up to this size between calls.
constexpr std::size_t kKeptBufferBytes = 65536;

void storeBigEndian(char *text, std::uint32_t v) {
    text[0] = static_cast<char>(v >> 24);
    text[1] = static_cast<char>(v >> 16);
    text[2] = static_cast<char>(v >> 8);
    text[3] = static_cast<char>(v);
}

std::uint32_t loadBigEndian(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}


}  // namespace

RpcChannel::RpcChannel(net::Socket fd, bool blockingReceive, std::uint32_t program, std::uint32_t version)
    : m_stream(fd, blockingReceive), m_program(program), m_version(version) {
    // Distinct start values keep replies to another link's calls from matching.
    m_nextXid = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<std::uint32_t>(fd) << 24);
}

RpcChannel::~RpcChannel() = default;

void RpcChannel::abort() { m_stream.abort(); }

void RpcChannel::startRecord() {
    m_record.clear();
    m_recordWireSize = 0;
    m_fragmentLeft = 0;
    m_inFragment = false;
    m_lastFragment = false;
}

// Joins fragments into m_record from the bytes not looked at before. True once
// a whole record is in *record; false while more bytes are needed. Every
// fragment header counts toward maxReply, so a stream of empty fragments ends
// there too (*failure).
bool RpcChannel::takeRecord(std::string *record, std::size_t maxReply, ViStatus *failure) {
    while (true) {
        const std::size_t available = m_input.size() - m_scanned;
        if (!m_inFragment) {
            if (available < 4) break;
            const std::uint32_t mark = loadBigEndian(m_input.data() + m_scanned);
            m_scanned += 4;
            m_fragmentLeft = mark & ~kLastFragment;
            m_lastFragment = (mark & kLastFragment) != 0;
            m_inFragment = true;
            m_recordWireSize += 4 + m_fragmentLeft;
            if (m_recordWireSize > maxReply) {
                *failure = VI_ERROR_IO;
                return false;
            }
            continue;
        }
        const std::size_t n = m_fragmentLeft < available ? m_fragmentLeft : available;
        m_record.append(m_input, m_scanned, n);
        m_scanned += n;
        m_fragmentLeft -= n;
        if (m_fragmentLeft > 0) break;
        m_inFragment = false;
        if (m_lastFragment) {
            record->swap(m_record);
            startRecord();
            return true;
        }
    }
    // All but a piece of a fragment header has been taken: drop what was looked at.
    m_input.erase(0, m_scanned);
    m_scanned = 0;
    return false;
}

// Ends at the deadline whether or not bytes keep coming.
ViStatus RpcChannel::receiveRecord(std::string *record, const Deadline &deadline,
                                   std::size_t maxReply) {
    unsigned char chunk[16384];
    while (true) {
        ViStatus failure = VI_SUCCESS;
        if (takeRecord(record, maxReply, &failure)) return VI_SUCCESS;
        if (failure != VI_SUCCESS) return failure;
        if (m_stream.aborted()) return VI_ERROR_CONN_LOST;
        if (deadline.passed()) return VI_ERROR_TMO;
        IoResult r = m_stream.receive(chunk, sizeof chunk, deadline);
        if (r.status != VI_SUCCESS) return r.status;
        m_input.append(reinterpret_cast<const char *>(chunk), r.count);
    }
}

ViStatus RpcChannel::call(std::uint32_t procedure, const rpc::XdrWriter &args, const Decoder &decode,
                          const Deadline &deadline, std::size_t maxReply) {
    if (m_stream.aborted() || m_broken) return VI_ERROR_CONN_LOST;
    std::uint32_t xid = m_nextXid++;

    // The call header differs from call to call only in its transaction id
    // and procedure: written once, patched, and the message buffer reused.
    // A long call or reply (a list, a large read) does not keep its buffer.
    if (m_message.capacity() > kKeptBufferBytes) std::string().swap(m_message);
    if (m_reply.capacity() > kKeptBufferBytes) std::string().swap(m_reply);
    try {
        if (m_header.empty()) m_header = rpc::callHeader(0, m_program, m_version, 0).bytes();
        m_message.assign(m_header);
        m_message += args.bytes();
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    }
    storeBigEndian(&m_message[kXidAt], xid);
    storeBigEndian(&m_message[kProcedureAt], procedure);
    std::string &message = m_message;
    rpc::markRecord(message);
    std::size_t sent = 0;
    ViStatus status = m_stream.sendAll(reinterpret_cast<const unsigned char *>(message.data()), message.size(), deadline, &sent);
    if (status != VI_SUCCESS) {
        // After part of a call the stream can no longer be trusted.
        if (status != VI_ERROR_TMO || sent > 0) m_broken = true;
        return status;
    }

    std::string &record = m_reply;
    while (true) {
        status = receiveRecord(&record, deadline, maxReply + kHeaderRoom);
        if (status != VI_SUCCESS) {
            if (status != VI_ERROR_TMO) m_broken = true;
            return status;
        }
        if (record.size() >= 4 && loadBigEndian(record.data()) != xid) {
            // A reply given up on earlier; a peer that sends nothing else still meets the deadline.
            if (deadline.passed()) return VI_ERROR_TMO;
            continue;
        }

        rpc::Reply reply;
        bool header = rpc::readReply(record, reply);
        bool decoded = false;
        if (header && reply.accepted) {
            rpc::XdrReader results(record, reply.resultsAt);
            try {
                decoded = decode(results);
            } catch (const std::bad_alloc &) {
                return VI_ERROR_ALLOC;
            }
        }
        if (!decoded) {
            // Refused by the server (wrong program, version or procedure): the link itself is fine.
            if (header && !reply.accepted) return VI_ERROR_IO;
            m_broken = true;
            return VI_ERROR_IO;
        }
        return VI_SUCCESS;
    }
}

}  // namespace visa
}  // namespace zq
