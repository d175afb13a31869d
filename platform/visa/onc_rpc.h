// A minimal ONC RPC client over a TCP socket we connected ourselves: record
// marking, AUTH_NONE, one call at a time. Every wait is bounded by the
// caller's deadline, replies are capped in size, and a reply to an earlier
// call that was given up on is recognised by its transaction id and dropped.
// Arguments and results are encoded with our own XDR module.
#ifndef ZQ_PLATFORM_VISA_ONC_RPC_H
#define ZQ_PLATFORM_VISA_ONC_RPC_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rpc/xdr.h"
#include "platform/visa/socket_platform.h"
#include "platform/visa/tcp_stream.h"
#include "platform/visa/transport.h"

namespace zq {
namespace visa {

class RpcChannel {
public:
    // Reads the results from the reply; false when they do not decode.
    using Decoder = std::function<bool(rpc::XdrReader &)>;

    // Takes ownership of `fd`, a connected stream socket; `blockingReceive`
    // as connectTcp said (TcpStream).
    RpcChannel(net::Socket fd, bool blockingReceive, std::uint32_t program, std::uint32_t version);
    ~RpcChannel();
    RpcChannel(const RpcChannel &) = delete;
    RpcChannel &operator=(const RpcChannel &) = delete;

    // Calls `procedure` with the encoded `args`; on VI_SUCCESS `decode` has
    // read the results. A reply longer than `maxReply` bytes (its results,
    // plus room for the header), or one that does not decode, gives
    // VI_ERROR_IO and breaks the channel (later calls give VI_ERROR_CONN_LOST);
    // a call the server refuses gives VI_ERROR_IO and leaves it whole.
    ViStatus call(std::uint32_t procedure, const rpc::XdrWriter &args, const Decoder &decode,
                  const Deadline &deadline, std::size_t maxReply);

    // Wakes a call in another thread and fails later ones.
    void abort();

private:
    // One whole record (fragments joined) into *record, or the failure.
    ViStatus receiveRecord(std::string *record, const Deadline &deadline, std::size_t maxReply);
    bool takeRecord(std::string *record, std::size_t maxReply, ViStatus *failure);
    void startRecord();

    TcpStream m_stream;
    std::uint32_t m_program;
    std::uint32_t m_version;
    std::uint32_t m_nextXid;
    bool m_broken = false;
    // Received bytes are looked at once: m_input[m_scanned..] is what has not
    // been looked at yet; the record being joined grows in m_record.
    std::string m_input;
    std::size_t m_scanned = 0;
    std::string m_record;
    // Kept from call to call, so a call allocates nothing once they have grown.
    std::string m_header;   // the call header with xid and procedure 0
    std::string m_message;  // the call being sent
    std::string m_reply;    // the last record received
    std::size_t m_recordWireSize = 0;  // the record's bytes so far, fragment headers included
    std::size_t m_fragmentLeft = 0;    // bytes of the current fragment still to come
    bool m_inFragment = false;
    bool m_lastFragment = false;
};

}  // namespace visa
}  // namespace zq

#endif
