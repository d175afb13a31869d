// A minimal ONC RPC client over a TCP socket we connected ourselves: record
// marking, AUTH_NONE, one call at a time. Every wait is bounded by the
// caller's deadline, replies are capped in size, and a reply to an earlier
// call that was given up on is recognised by its transaction id and dropped.
// The arguments and results are encoded by rpcgen's XDR routines.
#ifndef ZQ_PLATFORM_VISA_ONC_RPC_H
#define ZQ_PLATFORM_VISA_ONC_RPC_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <rpc/rpc.h>

#include "platform/visa/transport.h"

namespace zq {
namespace visa {

class RpcChannel {
public:
    // Takes ownership of `fd`, a connected stream socket.
    RpcChannel(int fd, std::uint32_t program, std::uint32_t version);
    ~RpcChannel();
    RpcChannel(const RpcChannel &) = delete;
    RpcChannel &operator=(const RpcChannel &) = delete;

    // Calls `procedure`. On VI_SUCCESS *result holds the decoded reply; free
    // what it owns with xdr_free(decode, result). A reply longer than
    // `maxReply` bytes, or one that does not decode, gives VI_ERROR_IO and
    // breaks the channel (later calls give VI_ERROR_CONN_LOST).
    ViStatus call(std::uint32_t procedure, xdrproc_t encode, const void *args, xdrproc_t decode, void *result,
                  const Deadline &deadline, std::size_t maxReply);

    // Wakes a call in another thread and fails later ones.
    void abort();

    int fd() const { return m_fd; }

private:
    ViStatus sendAll(const unsigned char *data, std::size_t len, const Deadline &deadline, std::size_t *sent);
    // One whole record (fragments joined) into *record, or the failure.
    ViStatus receiveRecord(std::vector<unsigned char> *record, const Deadline &deadline, std::size_t maxReply);
    bool takeRecord(std::vector<unsigned char> *record, std::size_t maxReply, ViStatus *failure);
    void startRecord();

    int m_fd;
    std::uint32_t m_program;
    std::uint32_t m_version;
    std::uint32_t m_nextXid;
    std::atomic<bool> m_aborted{false};
    bool m_broken = false;
    // Received bytes are looked at once: m_input[m_scanned..] is what has not
    // been looked at yet; the record being joined grows in m_record.
    std::vector<unsigned char> m_input;
    std::size_t m_scanned = 0;
    std::vector<unsigned char> m_record;
    std::size_t m_recordWireSize = 0;  // the record's bytes so far, fragment headers included
    std::size_t m_fragmentLeft = 0;    // bytes of the current fragment still to come
    bool m_inFragment = false;
    bool m_lastFragment = false;
};

}  // namespace visa
}  // namespace zq

#endif
