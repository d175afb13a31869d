// libFuzzer target: any bytes as the reply of a list query.
//
// The first byte picks how the reply arrives, the rest is the reply. The query
// returns success or the status of its failed read, writes at most 1601 values
// into the caller's array (exactly that large here) and the list, and never
// touches the list's limits behind its points.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "query_reply_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::FakeInstrument instrument;
    const double upper = zq5082Number.ListFreqUpper;
    const double lower = zq5082Number.ListFreqLower;
    instrument.queue(data + 1, size - 1, data[0]);
    std::vector<double> values(ZQ5082_LIST_POINTS, -1.0);
    const long r = ZQ5082_QurSwplListFreq(instrument.handle(), values.data());
    fuzz::check(fuzz::replyResult(r) && r != -10004, "a list query result other than success or a read status");
    fuzz::check(std::memcmp(&upper, &zq5082Number.ListFreqUpper, sizeof upper) == 0 &&
                    std::memcmp(&lower, &zq5082Number.ListFreqLower, sizeof lower) == 0,
                "the list's limits changed");
    if (r == 0) {
        for (int i = 0; i < ZQ5082_LIST_POINTS; ++i) {
            const bool same = (std::isnan(values[i]) && std::isnan(zq5082Number.ListFreq[i])) ||
                              values[i] == zq5082Number.ListFreq[i] || values[i] == -1.0;
            fuzz::check(same, "the caller's array and the list differ");
        }
    }
    return 0;
}
