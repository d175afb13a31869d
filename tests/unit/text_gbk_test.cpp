// The driver's GBK helpers: GBK to UTF-8 (a bad byte becomes U+FFFD, nothing
// is dropped).
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/gbk.h"

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(GbkToUtf8, ABadByteBecomesTheReplacementCharacter) {
    const struct {
        const char *name;
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"ASCII", "FREQ 1.5", "FREQ 1.5"},
        {"two characters", "\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"a byte no character starts with", "a\xFF" "b", "a" + kReplacement + "b"},
        {"a lead byte cut off at the end", "ok\xC4", "ok" + kReplacement},
        {"a lead byte before a byte that cannot trail", "\xC4\x7F" "z", kReplacement + "\x7F" "z"},
        {"empty", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zq::gbk::toUtf8(c.gbk), c.utf8);
    }
}

}  // namespace
