// ZQ5082_DiscoverLan: the instruments on the LAN, one line each, into the caller's buffer.
#include <cstring>
#include <string>

#include "ZQ5082drive.h"
#include "error/codes.h"
#include "platform/visa/lan_discovery.h"

namespace {

// Error-stack sites of this function (module ZQ5082drv).
constexpr int kLineDiscoverLanArguments = 1500;
constexpr int kLineDiscoverLanTooSmall = 1501;
constexpr int kLineDiscoverLanMemory = 1502;
// The longest window accepted: a minute.
constexpr long kMaxWaitMs = 60000;

}  // namespace

extern "C" ZQ_API long ZQ_STDCALL ZQ5082_DiscoverLan(long tmpWaitMs, char *tmpList, long tmpListSize, long *tmpCount) {
    if (!tmpList || tmpListSize <= 0 || !tmpCount) return zq::recordDrv(zq::kErrNullPointer, kLineDiscoverLanArguments);
    tmpList[0] = '\0';
    *tmpCount = 0;
    if (tmpWaitMs < 0 || tmpWaitMs > kMaxWaitMs) return zq::recordDrv(zq::kErrBadChoice, kLineDiscoverLanArguments);
    try {
        zq::visa::LanSearchOptions options;
        options.windowMs = static_cast<int>(tmpWaitMs);
        const std::vector<zq::visa::LanInstrument> found = zq::visa::searchLan(options);
        *tmpCount = static_cast<long>(found.size());
        // Whole lines only: a line that does not fit ends the list, and the count still says how many were found.
        std::size_t used = 0;
        bool cut = false;
        for (const zq::visa::LanInstrument &i : found) {
            const std::string line = zq::visa::describeLine(i) + "\n";
            if (used + line.size() + 1 > static_cast<std::size_t>(tmpListSize)) {
                cut = true;
                break;
            }
            std::memcpy(tmpList + used, line.data(), line.size());
            used += line.size();
        }
        tmpList[used] = '\0';
        return cut ? zq::recordDrv(zq::kErrTooSmall, kLineDiscoverLanTooSmall) : 0;
    } catch (...) {
        tmpList[0] = '\0';
        *tmpCount = 0;
        return zq::recordDrv(zq::kErrMemory, kLineDiscoverLanMemory);
    }
}
