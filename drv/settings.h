// How ZQ5082_ReadSettings and ZQ5082_ApplySettings talk to the instrument.
#pragma once

#include <cstddef>

namespace zq::settings {

// The most one message of joined queries or commands holds, its line feed
// included: what the input buffer of an instrument of this kind takes.
inline constexpr std::size_t kMessageBytes = 1024;

enum class Form : unsigned char {
    Joined,      // as many query or command units per message as fit (the driver's own)
    OneAtATime,  // one per message, each query's reply read before the next goes
};

// The form both use from now on; returns the one replaced. The tests and the
// benchmark compare the two.
Form useForm(Form form);

}  // namespace zq::settings
