#include "platform/visa/onc_rpc.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/visa/tcp_connect.h"

namespace zq {
namespace visa {
namespace {

constexpr std::uint32_t kLastFragment = 0x80000000u;
// Room for the call or reply header around the arguments or results.
constexpr std::size_t kHeaderRoom = 512;

std::uint32_t loadBigEndian(const unsigned char *p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

void storeBigEndian(std::uint32_t v, unsigned char *p) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

// The reply header's decoder for results that the caller decodes itself.
bool_t skipResults(XDR *, void *) { return TRUE; }

}  // namespace

RpcChannel::RpcChannel(int fd, std::uint32_t program, std::uint32_t version)
    : m_fd(fd), m_program(program), m_version(version) {
    // Distinct start values keep replies to another link's calls from matching.
    m_nextXid = static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<std::uint32_t>(fd) << 24);
}

RpcChannel::~RpcChannel() { ::close(m_fd); }

void RpcChannel::abort() {
    m_aborted = true;
    ::shutdown(m_fd, SHUT_RDWR);
}

ViStatus RpcChannel::sendAll(const unsigned char *data, std::size_t len, const Deadline &deadline,
                             std::size_t *sentOut) {
    std::size_t &sent = *sentOut;
    sent = 0;
    while (sent < len) {
        if (m_aborted) return VI_ERROR_CONN_LOST;
        ssize_t n = ::send(m_fd, data + sent, len - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            ViStatus st = waitReady(m_fd, true, deadline);
            if (st != VI_SUCCESS) return st;
            continue;
        }
        return n < 0 ? socketIoError(errno) : VI_ERROR_IO;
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
bool RpcChannel::takeRecord(std::vector<unsigned char> *record, std::size_t maxReply, ViStatus *failure) {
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
        m_record.insert(m_record.end(), m_input.begin() + static_cast<std::ptrdiff_t>(m_scanned),
                        m_input.begin() + static_cast<std::ptrdiff_t>(m_scanned + n));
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
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(m_scanned));
    m_scanned = 0;
    return false;
}

// Ends at the deadline whether or not bytes keep coming.
ViStatus RpcChannel::receiveRecord(std::vector<unsigned char> *record, const Deadline &deadline,
                                   std::size_t maxReply) {
    unsigned char chunk[16384];
    while (true) {
        ViStatus failure = VI_SUCCESS;
        if (takeRecord(record, maxReply, &failure)) return VI_SUCCESS;
        if (failure != VI_SUCCESS) return failure;
        if (m_aborted) return VI_ERROR_CONN_LOST;
        if (deadline.passed()) return VI_ERROR_TMO;
        ssize_t n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            m_input.insert(m_input.end(), chunk, chunk + n);
            continue;
        }
        if (n == 0) return VI_ERROR_CONN_LOST;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return socketIoError(errno);
        ViStatus st = waitReady(m_fd, false, deadline);
        if (st != VI_SUCCESS) return st;
    }
}

ViStatus RpcChannel::call(std::uint32_t procedure, xdrproc_t encode, const void *args, xdrproc_t decode,
                          void *result, const Deadline &deadline, std::size_t maxReply) {
    if (m_aborted || m_broken) return VI_ERROR_CONN_LOST;
    std::uint32_t xid = m_nextXid++;

    rpc_msg callMessage;
    std::memset(&callMessage, 0, sizeof callMessage);
    callMessage.rm_xid = xid;
    callMessage.rm_direction = CALL;
    callMessage.rm_call.cb_rpcvers = RPC_MSG_VERSION;
    callMessage.rm_call.cb_prog = m_program;
    callMessage.rm_call.cb_vers = m_version;
    callMessage.rm_call.cb_proc = procedure;
    callMessage.rm_call.cb_cred.oa_flavor = AUTH_NONE;
    callMessage.rm_call.cb_verf.oa_flavor = AUTH_NONE;

    std::size_t argsSize = xdr_sizeof(encode, const_cast<void *>(args));
    std::vector<unsigned char> message(4 + kHeaderRoom + argsSize);
    XDR xdr;
    xdrmem_create(&xdr, reinterpret_cast<char *>(message.data() + 4), static_cast<u_int>(message.size() - 4),
                  XDR_ENCODE);
    bool encoded = xdr_callmsg(&xdr, &callMessage) && encode(&xdr, const_cast<void *>(args));
    std::size_t length = xdr_getpos(&xdr);
    xdr_destroy(&xdr);
    if (!encoded) return VI_ERROR_INV_PARAMETER;
    storeBigEndian(kLastFragment | static_cast<std::uint32_t>(length), message.data());
    std::size_t sent = 0;
    ViStatus status = sendAll(message.data(), 4 + length, deadline, &sent);
    if (status != VI_SUCCESS) {
        // After part of a call the stream can no longer be trusted.
        if (status != VI_ERROR_TMO || sent > 0) m_broken = true;
        return status;
    }

    std::vector<unsigned char> record;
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

        rpc_msg reply;
        std::memset(&reply, 0, sizeof reply);
        reply.acpted_rply.ar_verf = _null_auth;
        reply.acpted_rply.ar_results.where = reinterpret_cast<caddr_t>(result);
        reply.acpted_rply.ar_results.proc = reinterpret_cast<xdrproc_t>(skipResults);
        xdrmem_create(&xdr, reinterpret_cast<char *>(record.data()), static_cast<u_int>(record.size()), XDR_DECODE);
        bool header = xdr_replymsg(&xdr, &reply);
        bool accepted = header && reply.rm_direction == REPLY && reply.rm_reply.rp_stat == MSG_ACCEPTED &&
                        reply.acpted_rply.ar_stat == SUCCESS;
        bool decoded = accepted && decode(&xdr, result);
        xdr_destroy(&xdr);
        if (reply.rm_reply.rp_stat == MSG_ACCEPTED) {
            XDR freer;
            freer.x_op = XDR_FREE;
            xdr_opaque_auth(&freer, &reply.acpted_rply.ar_verf);
        }
        if (!decoded) {
            if (accepted) xdr_free(decode, reinterpret_cast<char *>(result));
            // Refused by the server (wrong program, version or procedure): the link itself is fine.
            if (header && !accepted) return VI_ERROR_IO;
            m_broken = true;
            return VI_ERROR_IO;
        }
        return VI_SUCCESS;
    }
}

}  // namespace visa
}  // namespace zq
