// Injected failures for reliability tests: what the server does to replies and connections.
//
// A fault spec is a list of items separated by commas or blanks, letter case ignored:
//   delay=MS        hold every reply MS milliseconds before sending it
//   jitter=MS       vary each reply's delay by up to MS milliseconds either way (never
//                   below 0; a fixed pseudo-random sequence), as a link with jitter does
//   drop[=N]        swallow the next N replies (default 1)
//   close-after=N   close the connection after the next N messages were answered
//   close-on-query  close the connection when the next query arrives, without answering
//   split[=MS]      send every reply in two halves, MS milliseconds apart (default 100)
//   garbage[=N]     replace the next N replies by junk bytes ended with a line feed (default 1)
//   crlf            end every reply with CR LF instead of LF
//   cut[=N]         send only the first half of the next N replies, then close the
//                   connection (default 1)
//   endless[=BYTES] replace the next reply by BYTES of junk without a line feed, sent as
//                   fast as the client takes them (default 16 MiB, more than any reader takes)
//   long=DIGITS     replace the next reply by a number of DIGITS digits ("1" and zeros),
//                   ended with a line feed
//   late-tail=MS    send the last part of every reply (its last 32 KiB, or its second half
//                   when shorter) MS milliseconds after the rest
//   errors=N        queue N command errors at once (the queue overflows past its size)
//   none            clear every fault
// Items add to the faults already set; "delay=0", "jitter=0", "split=0", "late-tail=0"
// and "crlf=0" switch one off. A drop uses up a reply before garbage, a cut, an endless or a long reply does.
#ifndef ZQSIM_FAULTS_H
#define ZQSIM_FAULTS_H

#include <string>
#include <string_view>

namespace zqsim {

// What happens to one reply.
struct ReplyFaults {
    bool drop = false;
    bool garbage = false;
    bool crlf = false;
    bool cut = false;          // first half, then the connection closes
    size_t endlessBytes = 0;   // nonzero: junk of this length instead of the reply
    size_t longDigits = 0;     // nonzero: a number of this many digits instead of the reply
    int delayMs = 0;
    int splitMs = 0;  // 0: sent whole
    int lateTailMs = 0;  // 0: sent whole
};

class FaultPlan {
public:
    // Adds the items of 'spec'. On a malformed item nothing changes and 'error' says why.
    bool apply(std::string_view spec, std::string* error);
    void clear();

    // The faults in force, in the spec grammar ("none" when there are none).
    std::string describe() const;

    // Takes the faults for the next reply, using up one count of drop or garbage.
    ReplyFaults takeReplyFaults();

    // Counts one received message against close-after; true when the connection is to
    // be closed once this message was answered.
    bool countMessage();

    bool closeOnQueryArmed() const { return m_closeOnQuery; }

    // The errors an "errors=N" item asked for, handed out once.
    int takeQueuedErrors();
    void disarmCloseOnQuery() { m_closeOnQuery = false; }

    // The largest count or time an item accepts.
    static constexpr long kMaxValue = 3600000;
    static constexpr size_t kDefaultEndlessBytes = 16u << 20;
    static constexpr long kMaxEndlessBytes = 1L << 30;
    static constexpr long kMaxLongDigits = 64L << 20;
    // What late-tail holds back of a long reply.
    static constexpr size_t kLateTailBytes = 32768;

private:
    int m_delayMs = 0;
    int m_jitterMs = 0;
    unsigned m_jitterState = 0x1234567u;
    int m_splitMs = 0;
    int m_lateTailMs = 0;
    bool m_crlf = false;
    int m_drop = 0;
    int m_garbage = 0;
    int m_closeAfter = 0;
    bool m_closeOnQuery = false;
    int m_cut = 0;
    bool m_endless = false;
    size_t m_endlessBytes = 0;
    size_t m_longDigits = 0;
    int m_errors = 0;
};

// Junk of about 'length' bytes with no line feed in it: the body of a garbage reply.
std::string garbageBytes(size_t length);

}  // namespace zqsim

#endif
