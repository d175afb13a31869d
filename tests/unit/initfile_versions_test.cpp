// ZQ5082_LoadInitFileWhole with a file of another driver version: an older
// driver's (the setting appended last is not in it) and a newer driver's (a
// setting this one does not know before the end) load as far as both know
// them and say what was left; a file that is damaged is still refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "drv/slot_facts.h"
#include "initfile_support.h"

namespace initfile_test {
namespace {

// The slot whose entry a line of the file is: the one whose label (its
// format up to the first conversion) starts the line.
const zq::facts::Facts &settingOfLine(const std::string &line) {
    for (const zq::facts::Facts &f : zq::facts::kFacts) {
        if (!f.isSetting()) continue;
        const std::string format = f.label;
        const std::string label = format.substr(0, format.find('%'));
        if (!label.empty() && line.rfind(label, 0) == 0) return f;
    }
    return zq::facts::kNone;
}

class InitFileVersions : public InitFileFixture {
protected:
    void SetUp() override {
        InitFileFixture::SetUp();
        zq5082Number.FreqCw[0] = 2.5e9;
        zq5082Number.ListPow[7] = -3.25;
        zq5082Enum.PowAlcSearOther = 1;
        lines_ = splitLines(saved());
        zq::store::applyDefaults(zq::store::Reset::Everything);
        ASSERT_EQ(static_cast<int>(lines_.size()), kLines);
        ASSERT_EQ(lines_[kLines - 1], "init file end");
        // The last setting of the file: PowAlcSearOther, until settings are
        // appended after it.
        last_ = settingOfLine(lines_[kLines - 3]).slot;
        ASSERT_FALSE(last_.empty()) << "the last setting of the file: " << lines_[kLines - 3];
    }
    // The file with line i (from 0) taken out, or `text` put before it.
    std::string without(std::size_t i) const {
        std::vector<std::string> l = lines_;
        l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
        return joinLines(l, l.size());
    }
    std::string with(std::size_t i, const std::string &text) const {
        std::vector<std::string> l = lines_;
        l.insert(l.begin() + static_cast<std::ptrdiff_t>(i), text);
        return joinLines(l, l.size());
    }
    long load(const std::string &bytes, long *line) {
        writeBytes(path_, bytes);
        return ZQ5082_LoadInitFileWhole(0, path(), line);
    }
    static std::string cause() {
        char text[1024] = "";
        ZQ5082_GetFailureCause(0, text, sizeof text);
        return text;
    }
    bool alcSearchIsLast() const { return last_ == "PowAlcSearOther"; }
    std::vector<std::string> lines_;
    std::string last_;
};

TEST_F(InitFileVersions, AnOlderDriversFileLoadsWhatItHoldsAndNamesTheRest) {
    zq5082Enum.PowAlcSearOther = 2;  // the file lacks it while it is the last setting: it stays
    long line = -1;
    EXPECT_EQ(load(without(kLines - 3), &line), 0);
    EXPECT_EQ(line, kLines - 1) << "the end line of the shorter file, where this version's next entry was";
    EXPECT_EQ(zq5082Number.FreqCw[0], 2.5e9);
    EXPECT_EQ(zq5082Number.ListPow[7], -3.25);
    EXPECT_EQ(zq5082Enum.PowAlcSearOther, alcSearchIsLast() ? 2 : 1);
    const std::string note = cause();
    EXPECT_NE(note.find("older driver"), std::string::npos) << note;
    EXPECT_NE(note.find("left as they were: " + last_), std::string::npos) << note;
    EXPECT_EQ(newestCode(), 0);
}

TEST_F(InitFileVersions, ANewerDriversFileLoadsEverySettingKnownHereAndNamesTheLineNotUnderstood) {
    const std::vector<std::string> added = {"新的设置(Hz) 5.000000", "another setting 7"};
    for (const std::string &text : added) {
        SCOPED_TRACE(text);
        zq::store::applyDefaults(zq::store::Reset::Everything);
        long line = -1;
        EXPECT_EQ(load(with(kLines - 2, text), &line), 0);
        EXPECT_EQ(line, kLines - 1);
        EXPECT_EQ(zq5082Number.FreqCw[0], 2.5e9);
        EXPECT_EQ(zq5082Enum.PowAlcSearOther, 1);
        const std::string note = cause();
        EXPECT_NE(note.find("newer driver"), std::string::npos) << note;
        EXPECT_NE(note.find("line " + std::to_string(kLines - 1)), std::string::npos) << note;
    }
    // The label, as the user reads it.
    long line = -1;
    EXPECT_EQ(load(with(kLines - 2, "新的设置(Hz) 5.000000"), &line), 0);
    EXPECT_NE(cause().find(std::string(u8"line ") + std::to_string(kLines - 1) + u8" (新的设置(Hz))"), std::string::npos)
        << cause();
    EXPECT_EQ(load(with(kLines - 2, "another setting 7"), &line), 0);
    EXPECT_NE(cause().find("(another setting)"), std::string::npos) << cause();
}

TEST_F(InitFileVersions, DamageIsStillRefusedWhole) {
    zq5082Number.FreqCw[0] = 7.0;
    const Snapshot before = Snapshot::take();
    const struct {
        const char *name;
        std::string bytes;
        long line;
    } cases[] = {
        {"a line taken out in the middle", without(10), 11},
        {"an unknown setting before the last one", with(kLines - 3, "x 1"), kLines - 2},
        {"a line that is no setting before the end", with(kLines - 2, "no number here"), kLines - 1},
        {"an older file cut short", joinLines(lines_, kLines - 3), kLines - 2},
        {"the notice and the end only", joinLines(lines_, 5) + "\ninit file end\n", 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        long line = -1;
        EXPECT_EQ(load(c.bytes, &line), -10024);
        EXPECT_EQ(line, c.line);
        EXPECT_TRUE(Snapshot::take().sameAs(before)) << "the store changed";
    }
    // A file of this version leaves no note behind.
    long line = -1;
    EXPECT_EQ(load(joinLines(lines_, lines_.size()), &line), 0);
    EXPECT_EQ(line, 0);
}

}  // namespace
}  // namespace initfile_test
