#include "platform/visa/vxi11_backend.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <strings.h>
#include <unistd.h>
#endif

#include "platform/visa/failure_cause.h"
#include "platform/visa/onc_rpc.h"
#include "platform/visa/vxi11_messages.h"

namespace zq {
namespace visa {
namespace {

constexpr std::uint32_t kCoreProgram = 0x0607AF;
constexpr std::uint32_t kAbortProgram = 0x0607B0;
constexpr std::uint32_t kPortmapperProgram = 100000;
constexpr std::uint32_t kProtoTcp = 6;

enum Procedure : std::uint32_t {
    kCreateLink = 10,
    kDeviceWrite = 11,
    kDeviceRead = 12,
    kDeviceReadStb = 13,
    kDeviceClear = 15,
    kDestroyLink = 23,
    kDeviceAbort = 1,   // abort channel
    kPmapGetPort = 3,   // portmapper version 2
};

constexpr long kFlagEnd = 0x08;
constexpr long kFlagTermChrSet = 0x80;
constexpr long kReasonEnd = 0x04;

// A device whose maximum receive size is absurdly small still gets pieces of this size.
constexpr std::uint32_t kMinRecvSize = 1024;
// Pieces of a write are at most this large, whatever the device accepts.
constexpr std::uint32_t kMaxWriteChunk = 1u << 20;
// Short calls (create, destroy, abort, portmapper) need room for little more than their header.
constexpr std::size_t kSmallReply = 256;
// Closing a link waits this long for destroy_link.
constexpr ViUInt32 kDestroyWaitMs = 500;

// The device's own time-out for what is left of the deadline.
unsigned long ioTimeoutMs(const Deadline &deadline) {
    if (deadline.infinite()) return 0xFFFFFFFFul;
    long long us = deadline.remainingUs();
    return static_cast<unsigned long>(std::min<long long>((us + 999) / 1000, 0xFFFFFFFEll));
}

// The RPC deadline sits above the device's time-out.
Deadline rpcDeadline(const Deadline &deadline) {
    if (deadline.infinite()) return deadline;
    return Deadline::at(std::max(deadline.when(), Deadline::Clock::now()) + std::chrono::milliseconds(kRpcMarginMs));
}

// The arguments' buffer a link keeps between calls is kept up to this size.
constexpr std::size_t kKeptArgsBytes = 65536;

// One call with its arguments encoded and its results decoded by our XDR
// module. `scratch` (when given) is the buffer the arguments are encoded in,
// kept by the caller so that a call allocates nothing once it has grown.
template <typename Args, typename Result>
ViStatus callRpc(RpcChannel &channel, std::uint32_t procedure, const Args &args, Result *result,
                 const Deadline &deadline, std::size_t maxReply, rpc::XdrWriter *scratch = nullptr) {
    rpc::XdrWriter local;
    rpc::XdrWriter &encoded = scratch != nullptr ? *scratch : local;
    if (encoded.bytes().capacity() > kKeptArgsBytes) std::string().swap(encoded.bytes());
    encoded.bytes().clear();
    try {
        encodeXdr(encoded, args);
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    }
    return channel.call(procedure, encoded, [result](rpc::XdrReader &r) { return decodeXdr(r, result); }, deadline,
                        maxReply);
}

int processId() {
#if defined(_WIN32)
    return ::_getpid();
#else
    return ::getpid();
#endif
}

bool startsWithNoCase(const std::string &text, const char *prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

class Vxi11Transport : public Transport {
public:
    Vxi11Transport(std::unique_ptr<RpcChannel> core, Device_Link link, std::uint32_t maxRecvSize, ViUInt16 abortPort,
                   std::string host, HostResolver resolver)
        : m_core(std::move(core)), m_link(link),
          m_chunk(std::min(std::max(maxRecvSize, kMinRecvSize), kMaxWriteChunk)), m_abortPort(abortPort),
          m_host(std::move(host)), m_resolver(std::move(resolver)) {}

    ~Vxi11Transport() override { close(); }

    // The link is destroyed at the device before the socket is shut, so a
    // device that keeps links until it notices a dead connection does not run
    // out of them; a device that does not answer is given kDestroyWaitMs.
    void close() override {
        if (m_aborted || m_closed.exchange(true)) return;
        Device_Error reply;
        callRpc(*m_core, kDestroyLink, m_link, &reply, Deadline::afterMs(kDestroyWaitMs), kSmallReply);
        m_core->abort();
    }

    IoResult send(const unsigned char *data, std::size_t len, const Deadline &deadline, bool endOfMessage) override {
        // A message a failed write left open at the device would take these
        // bytes as its rest (half a list, then the next command): it is ended first.
        if (m_messageOpen) {
            ViStatus status = endOpenMessage(deadline);
            if (status != VI_SUCCESS) return {0, status};
        }
        IoResult r = sendPieces(data, len, deadline, endOfMessage);
        if (r.status != VI_SUCCESS && (r.count > 0 || r.status == VI_ERROR_TMO)) m_messageOpen = true;
        return r;
    }

    // device_clear drops the open message with the rest of the device's input;
    // a device that refuses it is sent a line feed flagged END, so the open
    // message ends and fails on its own instead of taking the next command in.
    ViStatus endOpenMessage(const Deadline &deadline) {
        const ViStatus status = clearDevice(deadline);
        if (status == VI_SUCCESS) {
            m_messageOpen = false;
            return VI_SUCCESS;
        }
        if (status != VI_ERROR_NSUP_OPER) return status;
        static const unsigned char kLineFeed = '\n';
        IoResult r = sendPieces(&kLineFeed, 1, deadline, true);
        if (r.status == VI_SUCCESS) m_messageOpen = false;
        return r.status;
    }

    IoResult sendPieces(const unsigned char *data, std::size_t len, const Deadline &deadline, bool endOfMessage) {
        std::size_t sent = 0;
        // An empty message still carries its END.
        do {
            std::size_t piece = std::min<std::size_t>(len - sent, m_chunk);
            bool last = sent + piece == len;
            Device_WriteParms parms;
            parms.lid = m_link;
            parms.io_timeout = static_cast<std::uint32_t>(ioTimeoutMs(deadline));
            parms.flags = last && endOfMessage ? kFlagEnd : 0;
            parms.dataLength = piece;
            parms.data = reinterpret_cast<const char *>(data + sent);
            Device_WriteResp reply;
            ViStatus status = callCore(kDeviceWrite, parms, &reply, deadline, kSmallReply);
            if (status != VI_SUCCESS) return {sent, status};
            std::size_t took = std::min<std::size_t>(reply.size, piece);
            sent += took;
            if (reply.error != 0) return {sent, vxi11Failure(reply.error)};
            if (took == 0 && piece > 0) return {sent, VI_ERROR_IO};
            if (deadline.passed() && sent < len) return {sent, VI_ERROR_TMO};
        } while (sent < len);
        return {sent, VI_SUCCESS};
    }

    IoResult receive(unsigned char *buf, std::size_t max, const Deadline &deadline, int termChar) override {
        if (max == 0) return {0, VI_SUCCESS};
        if (!m_surplus.empty()) return fromSurplus(buf, max);
        Device_ReadParms parms;
        parms.lid = m_link;
        parms.requestSize = static_cast<std::uint32_t>(std::min<std::size_t>(max, VXI11_READ_MAX));
        if (termChar >= 0) {
            parms.flags = kFlagTermChrSet;
            parms.termChar = static_cast<char>(termChar);
        }
        auto pause = kFirstEmptyReadPause;
        while (true) {
            parms.io_timeout = static_cast<std::uint32_t>(ioTimeoutMs(deadline));
            Device_ReadResp r;
            ViStatus status = callCore(kDeviceRead, parms, &r, deadline, parms.requestSize + kSmallReply);
            if (status != VI_SUCCESS) return {0, status};
            bool end = (r.reason & kReasonEnd) != 0;
            if (!r.data.empty()) return take(r, buf, max, end);
            if (r.error != 0) return {0, vxi11Failure(r.error)};
            if (end) return {0, VI_SUCCESS, true};
            // Nothing, no END and no error although the device was given the
            // time-out to wait in: asked again after a pause that grows, until
            // the deadline.
            if (deadline.passed()) return {0, VI_ERROR_TMO};
            long long leftUs = deadline.remainingUs();
            auto wait = deadline.infinite() ? pause
                                            : std::min<std::chrono::microseconds>(pause, std::chrono::microseconds(leftUs));
            std::this_thread::sleep_for(wait);
            pause = std::min(pause * 2, kLastEmptyReadPause);
            if (m_aborted) return {0, VI_ERROR_CONN_LOST};
        }
    }

    // Data that came with a device error is kept for the caller, and the
    // error is the read's status.
    IoResult take(const Device_ReadResp &r, unsigned char *buf, std::size_t max, bool end) {
        std::size_t n = r.data.size();
        std::size_t here = std::min(n, max);
        std::memcpy(buf, r.data.data(), here);
        if (here < n) {
            // More than was asked for: kept for the next receive, not written past the buffer.
            m_surplus.assign(r.data.begin() + static_cast<std::ptrdiff_t>(here), r.data.end());
            m_surplusEnd = end;
            end = false;
        }
        return {here, vxi11Failure(r.error), end};
    }

    bool messageBased() const override { return true; }

    ViStatus discardInput(const Deadline &) override {
        m_surplus.clear();
        return VI_SUCCESS;
    }

    // The replies the device still owes are cleared there, so none answers
    // the next query. A refusal (a device error, or the procedure not
    // offered) gives VI_ERROR_NSUP_OPER: they are then read off.
    ViStatus clearDevice(const Deadline &deadline) override {
        Device_GenericParms parms;
        parms.lid = m_link;
        parms.io_timeout = static_cast<std::uint32_t>(ioTimeoutMs(deadline));
        Device_Error reply;
        ViStatus status = callCore(kDeviceClear, parms, &reply, deadline, kSmallReply);
        if (status == VI_SUCCESS && reply.error == 0) {
            m_surplus.clear();
            return VI_SUCCESS;
        }
        if (status != VI_SUCCESS && status != VI_ERROR_IO) return status;
        return VI_ERROR_NSUP_OPER;
    }

    void abort() override {
        m_aborted = true;
        m_core->abort();
    }

private:
    static constexpr std::chrono::microseconds kFirstEmptyReadPause{1000};
    static constexpr std::chrono::microseconds kLastEmptyReadPause{50000};

    IoResult fromSurplus(unsigned char *buf, std::size_t max) {
        std::size_t n = std::min(max, m_surplus.size());
        std::memcpy(buf, m_surplus.data(), n);
        m_surplus.erase(m_surplus.begin(), m_surplus.begin() + static_cast<std::ptrdiff_t>(n));
        bool end = m_surplus.empty() && m_surplusEnd;
        return {n, VI_SUCCESS, end};
    }

    // A call whose reply does not come within the device's time-out and the
    // margin is given up on; the abort channel then stops the device's
    // operation, and the late reply is dropped by its transaction id.
    template <typename Args, typename Result>
    ViStatus callCore(std::uint32_t procedure, const Args &args, Result *result, const Deadline &deadline,
                      std::size_t maxReply) {
        ViStatus status = callRpc(*m_core, procedure, args, result, rpcDeadline(deadline), maxReply, &m_args);
        // What the device sends for the call given up on is owed too (the
        // session counts the failure).
        if (status == VI_ERROR_TMO) abortOperation();
        return status;
    }

    void abortOperation() {
        if (m_abortPort == 0 || m_aborted) return;
        Deadline deadline = Deadline::afterMs(kDestroyWaitMs);
        net::Socket fd = net::kNoSocket;
        bool blocking = false;
        if (connectTcp(m_resolver, m_host, m_abortPort, deadline, &fd, &blocking) != VI_SUCCESS) return;
        RpcChannel channel(fd, blocking, kAbortProgram, 1);
        Device_Error reply;
        callRpc(channel, kDeviceAbort, m_link, &reply, deadline, kSmallReply);
    }

    std::unique_ptr<RpcChannel> m_core;
    rpc::XdrWriter m_args;  // the arguments of the call being made, kept between calls
    Device_Link m_link;
    std::size_t m_chunk;
    ViUInt16 m_abortPort;
    std::string m_host;
    HostResolver m_resolver;
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_closed{false};  // destroy_link sent
    bool m_messageOpen = false;         // a write failed partway: the device holds part of a message
    std::vector<unsigned char> m_surplus;
    bool m_surplusEnd = false;
};

}  // namespace

namespace {

// Each device error code: the VISA status a user can act on, and what to do.
struct Vxi11ErrorRow {
    std::int32_t error;
    ViStatus status;
    const char *cause;
};

const Vxi11ErrorRow m_vxi11Errors[] = {
    {0, VI_SUCCESS, ""},
    {1, VI_ERROR_IO, "the instrument refused the call as malformed (syntax error)"},
    {3, VI_ERROR_RSRC_NFOUND, "the instrument's device is not accessible"},
    {4, VI_ERROR_CONN_LOST, "the instrument no longer knows this link (invalid link identifier): reopen the session"},
    {5, VI_ERROR_INV_PARAMETER, "the instrument refused a parameter of the call"},
    {6, VI_ERROR_CONN_LOST, "the instrument has no channel for this link: reopen the session"},
    {8, VI_ERROR_NSUP_OPER, "the instrument does not support this operation"},
    {9, VI_ERROR_RSRC_BUSY, "the instrument is out of links or resources: close other sessions to it and try again"},
    {11, VI_ERROR_RSRC_LOCKED,
     "the instrument is locked by another client: wait until it unlocks, or close that client's session"},
    {12, VI_ERROR_SESN_NLOCKED, "this session holds no lock on the instrument, so there is none to release"},
    {15, VI_ERROR_TMO, "the instrument's own time-out passed"},
    {17, VI_ERROR_IO, "the instrument reported an I/O error on its bus"},
    {21, VI_ERROR_RSRC_NFOUND, "the instrument has no device at this address (invalid address)"},
    {23, VI_ERROR_ABORT, "the operation was aborted"},
    {29, VI_ERROR_IO, "the instrument says the channel is already established"},
};

const Vxi11ErrorRow *vxi11ErrorRow(std::int32_t error) {
    for (const Vxi11ErrorRow &row : m_vxi11Errors) {
        if (row.error == error) return &row;
    }
    return nullptr;
}

}  // namespace

ViStatus vxi11Status(std::int32_t error) {
    const Vxi11ErrorRow *row = vxi11ErrorRow(error);
    return row ? row->status : VI_ERROR_IO;
}

std::string vxi11ErrorText(std::int32_t error) {
    const Vxi11ErrorRow *row = vxi11ErrorRow(error);
    const std::string code = " (VXI-11 error " + std::to_string(error) + ")";
    if (row) return row->cause + code;
    return "the instrument answered an error this driver does not know" + code;
}

ViStatus vxi11Failure(std::int32_t error) {
    if (error != 0) setCause(vxi11ErrorText(error));
    return vxi11Status(error);
}

Vxi11Backend::Vxi11Backend(HostResolver resolver, ViUInt16 portmapperPort)
    : m_resolver(std::move(resolver)), m_portmapperPort(portmapperPort) {}

bool Vxi11Backend::serves(const ResourceName &resource, std::string *why) const {
    // HiSLIP devices speak another protocol.
    if (startsWithNoCase(resource.deviceName, "hislip")) {
        *why = "HiSLIP devices (" + resource.deviceName + ") are not served";
        return false;
    }
    return true;
}

ViStatus Vxi11Backend::corePort(const std::string &host, const Deadline &deadline, ViUInt16 *port) {
    net::Socket fd = net::kNoSocket;
    bool blocking = false;
    ViStatus status = connectTcp(m_resolver, host, m_portmapperPort, deadline, &fd, &blocking);
    const std::string where = host + ":" + std::to_string(m_portmapperPort);
    if (status != VI_SUCCESS) {
        // A name that does not resolve keeps its own cause.
        if (cause().rfind("host", 0) != 0) setCause("no portmapper at " + where + " (" + cause() + ")");
        return status;
    }
    RpcChannel portmapper(fd, blocking, kPortmapperProgram, 2);
    Pmap_Mapping mapping;
    mapping.prog = kCoreProgram;
    mapping.vers = 1;
    mapping.prot = kProtoTcp;
    mapping.port = 0;
    std::uint32_t found = 0;
    status = callRpc(portmapper, kPmapGetPort, mapping, &found, deadline, kSmallReply);
    if (status != VI_SUCCESS) {
        setCause("the portmapper at " + where + " gave no usable answer to the look-up of the VXI-11 core program");
        return status == VI_ERROR_TMO ? status : VI_ERROR_RSRC_NFOUND;
    }
    // Not registered: no instrument there.
    if (found == 0 || found > 65535) {
        setCause("program not registered: the portmapper at " + where + " knows no VXI-11 core program");
        return VI_ERROR_RSRC_NFOUND;
    }
    *port = static_cast<ViUInt16>(found);
    return VI_SUCCESS;
}

ViStatus Vxi11Backend::open(const ResourceName &resource, const Deadline &deadline, std::unique_ptr<Transport> *out) {
    const std::string host = resource.hostAddress();
    ViUInt16 port = resource.port;
    ViStatus status = port != 0 ? VI_SUCCESS : corePort(host, deadline, &port);
    if (status != VI_SUCCESS) return status;
    net::Socket fd = net::kNoSocket;
    bool blocking = false;
    status = connectTcp(m_resolver, host, port, deadline, &fd, &blocking);
    if (status != VI_SUCCESS) return status;
    std::unique_ptr<RpcChannel> core;
    try {
        core.reset(new RpcChannel(fd, blocking, kCoreProgram, 1));
    } catch (const std::bad_alloc &) {
        net::closeSocket(fd);
        return VI_ERROR_ALLOC;
    }

    Create_LinkParms parms;
    parms.clientId = static_cast<std::int32_t>(processId() & 0x7FFFFFFF);
    parms.lockDevice = false;
    try {
        parms.device = resource.deviceName;
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    }
    Create_LinkResp reply;
    status = callRpc(*core, kCreateLink, parms, &reply, deadline, kSmallReply);
    const std::string link = host + ":" + std::to_string(port);
    if (status != VI_SUCCESS) {
        setCause("link refused: " + link + " gave no valid answer to create_link");
        return status == VI_ERROR_TMO ? status : VI_ERROR_RSRC_NFOUND;
    }
    switch (reply.error) {
    case 0: break;
    case 3:    // device not accessible
    case 21:   // invalid address
        setCause("device name refused: " + link + " has no device '" + resource.deviceName + "' (VXI-11 error " +
                 std::to_string(reply.error) + ")");
        return VI_ERROR_RSRC_NFOUND;
    default:
        setCause("link refused by " + link + ": " + vxi11ErrorText(reply.error));
        return vxi11Status(reply.error);
    }
    try {
        out->reset(new Vxi11Transport(std::move(core), reply.lid, reply.maxRecvSize, reply.abortPort, host, m_resolver));
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    }
    return VI_SUCCESS;
}

}  // namespace visa
}  // namespace zq
