// The driver's GBK helpers: GBK to UTF-8 (a bad byte becomes U+FFFD, nothing
// is dropped) and the one bounded copy into a fixed field.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/gbk.h"
#include "platform/engine/text_copy.h"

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

// Each copy goes into a field of `width` bytes inside a larger buffer filled
// with '#': nothing past the field may change.
TEST(TextCopy, NeverPastTheFieldAlwaysTerminated) {
    const struct {
        const char *name;
        std::size_t width;
        const char *text;
        zq::Cut cut;
        std::string field;  // the field's text after the copy
    } cases[] = {
        {"fits", 8, "abc", zq::Cut::AnyByte, "abc"},
        {"cut to the width less its NUL", 4, "abcdef", zq::Cut::AnyByte, "abc"},
        {"null text", 4, nullptr, zq::Cut::AnyByte, ""},
        {"a character split by the cut, any byte", 4, "ab\xC4\xE3", zq::Cut::AnyByte, "ab\xC4"},
        {"a character split by the cut, whole characters", 4, "ab\xC4\xE3", zq::Cut::WholeGbk, "ab"},
        {"whole characters that fit", 5, "ab\xC4\xE3xyz", zq::Cut::WholeGbk, "ab\xC4\xE3"},
        {"a width of one", 1, "abc", zq::Cut::WholeGbk, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string buffer(c.width + 8, '#');
        const std::size_t n = zq::copyText(&buffer[0], c.width, c.text, c.cut);
        EXPECT_EQ(n, c.field.size());
        EXPECT_EQ(buffer.substr(0, n), c.field);
        EXPECT_EQ(buffer[n], '\0');
        EXPECT_EQ(buffer.substr(c.width), std::string(8, '#')) << "wrote past the field";
    }

    // A width of 0 writes nothing; Rest::Zeros clears the whole rest of the field.
    std::string buffer(8, '#');
    EXPECT_EQ(zq::copyText(&buffer[0], 0, "abc"), 0u);
    EXPECT_EQ(buffer, std::string(8, '#'));
    zq::copyText(&buffer[0], 6, "ab", zq::Cut::AnyByte, zq::Rest::Zeros);
    EXPECT_EQ(buffer, std::string("ab\0\0\0\0##", 8));

    // A text without a NUL within the field's reach is read no further than that.
    const char unterminated[4] = {'w', 'x', 'y', 'z'};
    char field[4];
    EXPECT_EQ(zq::copyText(field, sizeof field, unterminated), 3u);
    EXPECT_STREQ(field, "wxy");
}

}  // namespace
