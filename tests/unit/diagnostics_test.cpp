// The developer diagnostics: the message and title each branch composes, as the
// pop-up receives them, and what long texts leave of them. Compiled like the
// library, so the literals here are GBK bytes too.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"

namespace {

// Advice line that closes an assertion message. kAdvice below closes the unfinished-menu and
// unfinished-control messages. Neither ends in a line feed, so each is the message's last text.
const std::string kAssertAdvice = "->建议:检查修改源代码后重新编译运行";
const std::string kAdvice = "->建议:检查修改源代码后重新编译运行或等待软件人员完善";

// First line of every message: file and line in brackets, ended by a line feed. The long-text
// tests compare against a prefix of it.
std::string location(const std::string &file, int line) {
    return "->定位:文件[ " + file + " ]中的第[ " + std::to_string(line) + " ]行\n";
}

// What the host's user interface answers: (attribute, item) -> text; missing
// items fail. Every question is counted.
std::map<std::pair<int, int>, std::string> m_answers;
// Incremented by every call to answer. SetUp resets it, and the control test resets it for each
// case, so it can see how many look-ups one pop-up made.
int m_questions;

// The map key is (attribute, item), the reverse of the parameter order. An unknown pair returns
// -2, the failure the diagnostics must handle. When the stored text is at least size bytes long,
// strncpy writes no terminator.
int answer(int item, int attribute, char *text, int size) {
    ++m_questions;
    auto it = m_answers.find({attribute, item});
    if (it == m_answers.end()) return -2;
    // A host may fill the whole buffer without leaving room for the NUL.
    std::strncpy(text, it->second.c_str(), static_cast<std::size_t>(size));
    return 0;
}
// Each adapter drops the leading handle and answers by control or menu item alone.
int ctrlAnswer(int, int control, int attribute, char *text, int size) { return answer(control, attribute, text, size); }
int menuAnswer(int, int menuItem, int attribute, char *text, int size) { return answer(menuItem, attribute, text, size); }

class Diagnostics : public ::testing::Test {
protected:
    // Each test starts with no answers, a zero count and both handlers installed. TearDown removes
    // them again, so no handler outlives the fixture.
    void SetUp() override {
        m_answers.clear();
        m_questions = 0;
        SetUserInterfaceAttributeHandlers(ctrlAnswer, menuAnswer);
    }
    void TearDown() override { SetUserInterfaceAttributeHandlers(nullptr, nullptr); }

    // Expects exactly one pop-up. It returns an empty Popup when there is none, so the caller's
    // comparison fails instead of reading past an empty vector.
    zq::engine::ScopedPopupCapture::Popup only() {
        const auto shown = popups.popups();
        EXPECT_EQ(shown.size(), 1u);
        return shown.empty() ? zq::engine::ScopedPopupCapture::Popup{} : shown.front();
    }

    // Collects every pop-up shown during the test, in order. Cases inside one test therefore
    // compare against the size before each call.
    zq::engine::ScopedPopupCapture popups;
};

// One assertion shows the same title and message twice and raises the quit-request count by
// exactly one.
TEST_F(Diagnostics, AssertionIsShownTwiceAndLeavesTheEventLoop) {
    const int quitsBefore = zq::engine::quitRequests();
    RunAssert368("x", "a", 7);

    const auto shown = popups.popups();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto &p : shown) {
        EXPECT_EQ(p.title, "断言捕获到错误");
        EXPECT_EQ(p.message, location("a", 7) + "->信息:[ x ]\n" + kAssertAdvice);
    }
    EXPECT_EQ(zq::engine::quitRequests(), quitsBefore + 1);
}

TEST_F(Diagnostics, MenuItemByItsText) {
    struct Case {
        const char *what;
        bool handlers;
        const char *itemText;  // nullptr: the look-up fails
        const char *title;
        std::string message;
    };
    // "unknown item" and "no host handler" both give the title naming GetMenuBarAttribute and a
    // message with no detail line. Empty text keeps its brackets with both spaces.
    const Case cases[] = {
        {"found", true, "文件(F)", "发现未完成的菜单", location("menu.c", 12) + "->信息:菜单项[ 文件(F) ]尚未完成\n" + kAdvice},
        {"empty text", true, "", "发现未完成的菜单", location("menu.c", 12) + "->信息:菜单项[  ]尚未完成\n" + kAdvice},
        {"unknown item", true, nullptr, "函数GetMenuBarAttribute()返回值错误", location("menu.c", 12) + kAdvice},
        {"no host handler", false, "文件(F)", "函数GetMenuBarAttribute()返回值错误", location("menu.c", 12) + kAdvice},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_answers.clear();
        // Key (kMenuItemText, 4) matches menu item 4 passed below. A null itemText leaves the map
        // empty, so answer returns -2.
        if (c.itemText) m_answers[{zq::engine::kMenuItemText, 4}] = c.itemText;
        // The last case installs no menu handler at all, which must fail the same way as an
        // unknown item.
        SetUserInterfaceAttributeHandlers(ctrlAnswer, c.handlers ? menuAnswer : nullptr);
        const std::size_t before = popups.popups().size();

        MenuUnfinishPop(3, 4, "menu.c", 12);

        ASSERT_EQ(popups.popups().size(), before + 1);
        EXPECT_EQ(popups.popups().back().title, c.title);
        EXPECT_EQ(popups.popups().back().message, c.message);
    }
}

TEST_F(Diagnostics, ControlByItsNameAndId) {
    struct Case {
        const char *what;
        const char *id;    // nullptr: that look-up fails
        const char *name;
        const char *title;
        std::string message;
        int questions;
    };
    // The ID is asked first and the name second. A found ID means two questions. A failed ID stops
    // after one and drops the detail line. A missing name keeps the ID part but switches to the
    // error title.
    const Case cases[] = {
        {"both", "PANEL_FREQ", "频率", "发现未完成的控件",
         location("ui.c", 40) + "->信息:控件名称[ 频率 ](控件ID[ PANEL_FREQ ])尚未完成\n" + kAdvice, 2},
        {"no name", "PANEL_FREQ", nullptr, "函数GetCtrlAttribute()返回值错误",
         location("ui.c", 40) + "->信息:(控件ID[ PANEL_FREQ ])尚未完成\n" + kAdvice, 2},
        {"no id", nullptr, "频率", "函数GetCtrlAttribute()返回值错误", location("ui.c", 40) + kAdvice, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_answers.clear();
        m_questions = 0;
        if (c.id) m_answers[{zq::engine::kCtrlIdText, 9}] = c.id;
        if (c.name) m_answers[{zq::engine::kCtrlNameText, 9}] = c.name;
        const std::size_t before = popups.popups().size();

        CtrUnfinishPop(2, 9, "ui.c", 40);

        ASSERT_EQ(popups.popups().size(), before + 1);
        EXPECT_EQ(popups.popups().back().title, c.title);
        EXPECT_EQ(popups.popups().back().message, c.message);
        EXPECT_EQ(m_questions, c.questions) << "a failed ID look-up ends it";
    }
}

// --- Long texts ------------------------------------------------------------

TEST_F(Diagnostics, LongFileNameFillsTheMessageAndNothingFollowsTheCut) {
    // The message is capped at 255 bytes. A 1000-byte file name fills it from the location line
    // alone, so the detail and advice lines vanish entirely.
    const std::string file(1000, 'f');
    RunAssert368("x", file.c_str(), 7);
    const std::string message = popups.popups().at(0).message;
    EXPECT_EQ(message.size(), 255u);
    EXPECT_EQ(message, location(file, 7).substr(0, 255));
}

// The cut is a plain byte prefix of the full message, with location, detail and advice laid out as
// usual.
TEST_F(Diagnostics, LongAssertionTextIsCutToItsDetailLine) {
    const std::string text(1000, 't');
    RunAssert368(text.c_str(), "a", 7);
    const std::string message = popups.popups().at(0).message;
    const std::string full = location("a", 7) + "->信息:[ " + text + " ]\n" + kAssertAdvice;
    EXPECT_EQ(message.size(), 255u);
    EXPECT_EQ(message, full.substr(0, 255));
}

// 13 bytes of prefix plus "a" is 14. 120 two-byte characters bring it to 254. The 121st would end
// at byte 256, beyond the 255 allowed, so it is dropped whole, and the last two bytes are one
// complete character.
TEST_F(Diagnostics, CutNeverSplitsADoubleByteCharacter) {
    // "->定位:文件[ " is 13 bytes; one ASCII byte more, then two-byte characters
    // fill 254 bytes, and the next one would need the NUL's place.
    std::string file = "a";
    for (int i = 0; i < 200; ++i) file += "中";
    RunAssert368("x", file.c_str(), 7);
    const std::string message = popups.popups().at(0).message;
    EXPECT_EQ(message.size(), 254u);
    EXPECT_EQ(message.substr(252), "中");
}

// The handler returns 80 bytes, but only the first 31 reach the message.
TEST_F(Diagnostics, AttributeTextsHoldThirtyOneCharacters) {
    m_answers[{zq::engine::kMenuItemText, 4}] = std::string(80, 'M');
    MenuUnfinishPop(3, 4, "m.c", 1);
    EXPECT_EQ(only().message, location("m.c", 1) + "->信息:菜单项[ " + std::string(31, 'M') + " ]尚未完成\n" + kAdvice);
}

// A handler's text is cut at 31 bytes; a two-byte character the cut would
// split is left out whole, one that fits is kept.
TEST_F(Diagnostics, AttributeTextIsCutAtAWholeCharacter) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {std::string(30, 'M') + "中文", std::string(30, 'M')},
        {std::string(29, 'M') + "中文", std::string(29, 'M') + "中"},
        {"M中中中中中中中中中中中中中中中中", "M中中中中中中中中中中中中中中中"},
        {std::string(31, 'M') + "中", std::string(31, 'M')},
    };
    // Each case uses its own item number, so it is keyed apart from earlier answers, which stay in
    // the map.
    int item = 0;
    for (const auto &c : cases) {
        ++item;
        m_answers[{zq::engine::kMenuItemText, item}] = c.text;
        MenuUnfinishPop(3, item, "m.c", 1);
        EXPECT_EQ(popups.popups().back().message,
                  location("m.c", 1) + "->信息:菜单项[ " + c.shown + " ]尚未完成\n" + kAdvice)
            << item;
    }
}

// Null assertion text and null file both print as empty text, and the line prints as given, even
// -1. The control pop-up sits at index 2 because the assertion produced indices 0 and 1.
TEST_F(Diagnostics, NullTextsAreEmpty) {
    RunAssert368(nullptr, nullptr, -1);
    EXPECT_EQ(popups.popups().at(0).message, location("", -1) + "->信息:[  ]\n" + kAssertAdvice);
    m_answers[{zq::engine::kCtrlIdText, 1}] = "ID";
    m_answers[{zq::engine::kCtrlNameText, 1}] = "N";
    CtrUnfinishPop(0, 1, nullptr, 0);
    EXPECT_EQ(popups.popups().at(2).message, location("", 0) + "->信息:控件名称[ N ](控件ID[ ID ])尚未完成\n" + kAdvice);
}

}  // namespace
