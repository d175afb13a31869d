#include "platform/visa/onc_rpc.h"

#include <cerrno>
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

std::uint32_t loadBigEndian(const char *text) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}


}  // namespace

RpcChannel::RpcChannel(net::Socket fd, std::uint32_t program, std::uint32_t version)
    : m_fd(fd), m_program(program), m_version(version) {
    // Distinct start values keep replies to another link's calls from matching.
    m_nextXid = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<std::uint32_t>(fd) << 24);
}

RpcChannel::~RpcChannel() { net::closeSocket(m_fd); }

void RpcChannel::abort() {
    m_aborted = true;
    ::shutdown(m_fd, net::kShutdownBoth);
}

ViStatus RpcChannel::sendAll(const unsigned char *data, std::size_t len, const Deadline &deadline,
                             std::size_t *sentOut) {
    std::size_t &sent = *sentOut;
    sent = 0;
    while (sent < len) {
        if (m_aborted) return VI_ERROR_CONN_LOST;
        long n = net::sendBytes(m_fd, data + sent, len - sent, net::kSendFlags);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        const int err = n < 0 ? net::lastError() : 0;
        if (n < 0 && err == EINTR) continue;
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
            ViStatus st = waitReady(m_fd, true, deadline);
            if (st != VI_SUCCESS) return st;
            continue;
        }
        return n < 0 ? socketIoError(err) : VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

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
        if (m_aborted) return VI_ERROR_CONN_LOST;
        if (deadline.passed()) return VI_ERROR_TMO;
        long n = net::receiveBytes(m_fd, chunk, sizeof chunk, net::kDontWait);
        if (n > 0) {
            m_input.append(reinterpret_cast<const char *>(chunk), static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) return VI_ERROR_CONN_LOST;
        const int err = net::lastError();
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) return socketIoError(err);
        ViStatus st = waitReady(m_fd, false, deadline);
        if (st != VI_SUCCESS) return st;
    }
}

ViStatus RpcChannel::call(std::uint32_t procedure, const rpc::XdrWriter &args, const Decoder &decode,
                          const Deadline &deadline, std::size_t maxReply) {
    if (m_aborted || m_broken) return VI_ERROR_CONN_LOST;
    std::uint32_t xid = m_nextXid++;

    std::string message;
    try {
        rpc::XdrWriter header = rpc::callHeader(xid, m_program, m_version, procedure);
        message.swap(header.bytes());
        message += args.bytes();
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    }
    rpc::markRecord(message);
    std::size_t sent = 0;
    ViStatus status = sendAll(reinterpret_cast<const unsigned char *>(message.data()), message.size(), deadline, &sent);
    if (status != VI_SUCCESS) {
        // After part of a call the stream can no longer be trusted.
        if (status != VI_ERROR_TMO || sent > 0) m_broken = true;
        return status;
    }

    std::string record;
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
