// Sending built commands and reading replies.
#pragma once

#include <cstdint>

namespace zq::scpi {

// Writes count characters of text to the session, if a current instrument
// exists; scales the session's time-out for commands over 2000 characters.
long SendScpiCmd(unsigned long tmpInstrHandle, const char *text, unsigned long count);

// The read step of every query: reads the reply into ReplyBuf, terminates it in
// place of its last character, and returns the VISA status of the read.
std::int32_t ReadScpiReply(unsigned long tmpInstrHandle);

// The time-out for writing a command of count characters: half a millisecond
// per character, for commands over 2000 characters.
std::uint32_t longCommandTimeoutMs(unsigned long count);

}  // namespace zq::scpi
