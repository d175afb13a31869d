// Sending built commands and reading replies.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ZQ5082drive.h"

namespace zq::scpi {

// The most a reply may hold, its first 1600 characters included; a reply
// still going at this size is cut. The longest legitimate one, a list of 1601
// points, is about 32 KB.
inline constexpr std::size_t kMaxReplyBytes = 256 * 1024;

// A handle is a 32-bit VISA session: one with higher bits set names none, and
// every entry point refuses it with VI_ERROR_INV_OBJECT rather than use its low bits.
inline constexpr bool isSessionHandle(unsigned long handle) { return handle <= 0xFFFFFFFFul; }

// The time-out every session keeps but while a long command is written.
inline constexpr std::uint32_t kSessionTimeoutMs = 30000;

// The time-out a session opened by ZQ5082_init keeps: ZQ5082_TIMEOUT in ms
// (1 to 3600000) when the process was started with it, else kSessionTimeoutMs.
// A value that does not read is said once on standard error, and
// sessionTimeoutRefused() gives those words for the failure causes once the
// value was read ("" before, and for a value that reads).
std::uint32_t sessionTimeoutMs();
std::string sessionTimeoutRefused();

// What the instrument table, a layer above, knows of a handle. It hands in
// its test (under the shared-state lock); without one no session is open.
enum class SessionState : std::uint8_t {
    Open,      // opened for an instrument and not closed: written to, whichever entry is current
    NoneOpen,  // handle 0 while no instrument is open at all
    NotOpen,   // any other handle: closed, stale or never opened
};
using SessionTest = SessionState (*)(unsigned long handle);
// Returns the test replaced.
SessionTest setSessionTest(SessionTest test);

// Whether the send step writes a command to the session, and what it gives
// when it does not: with no instrument open at all, a command that carries
// values of the store (a set) with handle 0 only edits the store (0); any
// other command to a handle that is no open session fails with
// VI_ERROR_INV_OBJECT. Under the shared-state lock.
struct WriteDecision {
    bool write = false;
    long unsent = 0;  // the result when nothing is written
};
WriteDecision decideWrite(unsigned long tmpInstrHandle, bool carriesStore);

// Writes count characters of text to the session if it is open (see
// decideWrite; a raw text carries nothing of the store); scales the session's
// time-out for commands over 2000 characters, and gives it back its own
// (sessionOwnTimeoutMs) after the write.
// For a query, input already waiting on the session is discarded first, so a
// late or unsolicited line is not read as its reply.
long SendScpiCmd(unsigned long tmpInstrHandle, const char *text, unsigned long count, bool query = false);

// A command built for one call, kept apart from CtrScpi while it travels. A
// short one is kept in place, so a call allocates nothing for it.
class Prepared {
public:
    // Throws std::bad_alloc for a long text when memory is short.
    void assign(const char *text, std::size_t size);
    const char *data() const { return m_size < sizeof m_short ? m_short : m_long.c_str(); }
    std::size_t size() const { return m_size; }

    bool query = false;
    bool write = false;  // the session is open: the text is written
    long unsent = 0;     // else the send step's result (decideWrite)

private:
    char m_short[200];
    std::string m_long;
    std::size_t m_size = 0;
};

// SetScpiCmd in two halves, for a call that stores its argument and builds its
// command under one hold of the shared-state lock. prepareCommand runs under
// that lock: it builds into CtrScpi and copies the text into *out.
// sendPrepared runs outside it and writes the text. Each records its result
// as SetScpiCmd does and returns 0 or the code.
long prepareCommand(unsigned long tmpInstrHandle, short tmpScpiCmdId, Prepared *out);
long sendPrepared(unsigned long tmpInstrHandle, const Prepared &command);

inline constexpr std::size_t kReplySize = sizeof zq5082Str.ReplyBuf;

// One reply in the call's own storage, as ReplyBuf would hold it: `used`
// bytes written, the last of them the terminating NUL.
struct Reply {
    char text[kReplySize];
    std::size_t used = 0;
};

// The read step into the call's own storage, outside the shared-state lock;
// otherwise as ReadScpiReply.
std::int32_t readReply(unsigned long tmpInstrHandle, Reply *reply, std::string *whole = nullptr);

// Copies a reply into ReplyBuf; under the shared-state lock.
void publishReply(const Reply &reply);

// The read step of every query: reads the reply into ReplyBuf, terminates it in
// place of its last character, and returns the VISA status of the read. A reply
// longer than ReplyBuf is read on to its line feed and dropped beyond the first
// 1600 characters; the whole step ends at the session's time-out in total and
// at kMaxReplyBytes. A reply still going at the time-out is VI_ERROR_TMO (or
// the status of the read that failed); one still going at kMaxReplyBytes is
// -10004 (the session's failure cause says so), and its rest stays owed to
// the session, dropped before the next query.
//
// With `whole`, the entire reply without its final line feed goes there too,
// under the same bounds; on failure it holds what arrived.
std::int32_t ReadScpiReply(unsigned long tmpInstrHandle, std::string *whole = nullptr);

// A thread's sends and reads taken over for a while, for the settings read
// and applied in a few compound messages: a query of the settings gets its own
// field of one reply, and the commands of an apply are gathered to go out
// joined. While one is set, the send step offers it every text it would write
// to an open session, and the read step every reply it would read.
class Diversion {
public:
    virtual ~Diversion() = default;
    // true: the text was taken and counts as written; false: it is written.
    virtual bool take(unsigned long handle, const char *text, std::size_t count, bool query) = 0;
    // true: *reply (without its line feed) is the reply read; false: it is read.
    virtual bool give(unsigned long handle, std::string *reply) = 0;
};

// Sets the calling thread's diversion (nullptr for none); returns the one replaced.
Diversion *divert(Diversion *diversion);

// The time-out for writing a command of count characters: half a millisecond
// per character, for commands over 2000 characters.
std::uint32_t longCommandTimeoutMs(unsigned long count);

// The clock the read step measures the session's time-out with, as time since
// any fixed start. The steady clock serves unless a test hands in another (the
// fake VISA's); returns the clock replaced. An empty one restores the steady clock.
using ReplyClock = std::function<std::chrono::microseconds()>;
ReplyClock setReplyClock(ReplyClock clock);

}  // namespace zq::scpi
