// libFuzzer target: any text as a session record.
//
// The reader either refuses it with a line that exists or reads it; every
// line it read, written again, reads back the same.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/visa/trace_record.h"

// Feeds arbitrary bytes to the session-record reader and aborts when its contract breaks. A
// refusal must name a line between 1 and the text's line count, give a reason and leave no lines.
// An accepted record must have each line survive being rebuilt after a header and read back alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<zq::record::Line> lines;
    std::size_t bad = 0;
    std::string why;
    if (!zq::record::parseRecord(text, lines, &bad, &why)) {
        // Starts at 1 because text without a line feed is still one line; "a\nb" counts 2.
        std::size_t count = 1;
        for (char c : text) count += c == '\n';
        if (bad == 0 || bad > count || why.empty() || !lines.empty()) std::abort();
        return 0;
    }
    for (const zq::record::Line &line : lines) {
        // Rebuilds the fields text: quoted bytes, then the status as "-> 0x%08X". Status 5 with no
        // bytes gives "-> 0x00000005" with no leading space.
        std::string fields = line.hasBytes ? zq::record::quote(line.bytes) : "";
        if (line.hasStatus) {
            char status[16];
            std::snprintf(status, sizeof status, "0x%08X", static_cast<unsigned>(line.status));
            fields += std::string(fields.empty() ? "" : " ") + "-> " + status;
        }
        const std::string again =
            zq::record::headerLine() + zq::record::formatLine(line.elapsedMs, line.session, line.kind, fields);
        std::vector<zq::record::Line> back;
        // The rebuilt text must yield exactly one line matching in every compared field. Its line
        // number is not compared.
        if (!zq::record::parseRecord(again, back, &bad, &why) || back.size() != 1 || back[0].bytes != line.bytes ||
            back[0].kind != line.kind || back[0].session != line.session || back[0].elapsedMs != line.elapsedMs ||
            back[0].hasStatus != line.hasStatus || back[0].status != line.status) {
            std::fprintf(stderr, "session record fuzz: line %zu does not read back: %s\n", line.number, again.c_str());
            std::abort();
        }
    }
    return 0;
}
