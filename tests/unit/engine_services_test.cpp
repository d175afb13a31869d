/*
 * Tests the engine services the driver calls instead of a GUI: message pop-ups, delays,
 * error-library texts and user-interface attribute lookups. A pop-up goes to a test's
 * ScopedPopupCapture if one is alive, otherwise to a host handler set with SetMessagePopupHandler,
 * otherwise to one UTF-8 line on stderr; the ZQ5082_POPUP variable can silence that last route.
 * The handler and the variable are process-wide, so the Popup fixture clears both around each
 * test, and recordingHandler appends to the shared m_handled vector.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "test_platform.h"

namespace {

// Test sources are compiled like the library: plain literals are GBK bytes,
// u8 literals stay UTF-8.
class Popup : public ::testing::Test {
protected:
    // Starts each test on the default stderr route, whatever an earlier test in the process left
    // set.
    void SetUp() override {
        ::unsetenv("ZQ5082_POPUP");
        SetMessagePopupHandler(nullptr);
    }
    // Cleared again so tests run after this suite also see the default route.
    void TearDown() override {
        ::unsetenv("ZQ5082_POPUP");
        SetMessagePopupHandler(nullptr);
    }
};

TEST_F(Popup, WithoutHandlerItIsOneUtf8LineOnStderr) {
    struct Case {
        const char *title;
        const char *message;
        const char *line;
    };
    // Each title and message is converted from GBK to UTF-8 and joined as "title: message", with a
    // newline inside the message turned into a space. Null texts print like empty ones, and each
    // bad byte becomes one three-byte replacement sequence while the bytes around it are kept.
    const Case cases[] = {
        {"失败", "打开仪器时失败!", u8"失败: 打开仪器时失败!\n"},
        {"发送SCPI命令失败", "SCPI命令:[*RST;]\n错误代码:[-1073807339]",
         u8"发送SCPI命令失败: SCPI命令:[*RST;] 错误代码:[-1073807339]\n"},
        {"", "", ": \n"},
        {nullptr, nullptr, ": \n"},
        {"T", "\x81", "T: \xEF\xBF\xBD\n"},  // a cut-off GBK character
        {"T", "a\xFFz", "T: a\xEF\xBF\xBDz\n"},  // not a GBK byte
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        // The stderr route reports 0.
        EXPECT_EQ(MessagePopup(c.title, c.message), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

// With the variable set to "off", the call still returns 0 but writes nothing.
TEST_F(Popup, OffInTheEnvironmentShowsNothing) {
    ::setenv("ZQ5082_POPUP", "off", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessagePopup("失败", "打开资源管理器失败!"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

std::vector<std::string> m_handled;
// Returns 7 so that the test at 133 can show MessagePopup reports 0 whatever the handler answers.
int recordingHandler(const char *title, const char *message) {
    m_handled.push_back(std::string(title) + "|" + message);
    return 7;
}

TEST_F(Popup, HostHandlerGetsTheGbkTexts) {
    m_handled.clear();
    SetMessagePopupHandler(recordingHandler);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessagePopup("失败", "打开仪器时失败!"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(m_handled.size(), 1u);
    EXPECT_EQ(m_handled[0], std::string("失败") + "|" + "打开仪器时失败!");
    // The handler receives the bytes exactly as passed, with no conversion to UTF-8.
    EXPECT_EQ(m_handled[0].substr(0, 4), "\xCA\xA7\xB0\xDC");  // 失败 in GBK, unconverted
    // NULL restores the default.
    SetMessagePopupHandler(nullptr);
    testing::internal::CaptureStderr();
    MessagePopup("T", "m");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "T: m\n");
    // The size is still 1, so the line above came from stderr and not from the handler.
    EXPECT_EQ(m_handled.size(), 1u);
}

TEST_F(Popup, TestCaptureComesBeforeTheHostHandler) {
    m_handled.clear();
    SetMessagePopupHandler(recordingHandler);
    {
        // While the capture is alive it takes every pop-up ahead of the host handler; once it goes
        // out of scope at 155, the handler gets the next one.
        zq::engine::ScopedPopupCapture capture;
        MessagePopup("失败", "查询点频频率时失败!");
        ASSERT_EQ(capture.popups().size(), 1u);
        EXPECT_EQ(capture.popups()[0].title, "失败");
        EXPECT_EQ(capture.popups()[0].message, "查询点频频率时失败!");
    }
    EXPECT_TRUE(m_handled.empty());
    MessagePopup("a", "b");
    EXPECT_EQ(m_handled.size(), 1u);
}

// The recorder only stores each argument, so the three calls return at once; really waiting 7 + 1
// + 0.1 = 8.1 s would break the 5-second bound.
TEST(EngineDelay, RecorderTakesTheSecondsInsteadOfWaiting) {
    zq::engine::ScopedDelayRecorder delays;
    auto start = std::chrono::steady_clock::now();
    Delay(7.0);
    Delay(1.0);
    Delay(0.1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(delays.delays(), (std::vector<double>{7.0, 1.0, 0.1}));
    EXPECT_DOUBLE_EQ(delays.total(), 8.1);
}

TEST(EngineDelay, RealDelayWaitsAtLeastTheTimeAsked) {
    auto start = std::chrono::steady_clock::now();
    Delay(0.002);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2));
    // Nothing to wait for: these return at once instead of misbehaving.
    Delay(0);
    Delay(-5);
    // NaN is also treated as nothing to wait for.
    Delay(std::nan(""));
}

TEST(EngineErrorStrings, EveryCodeHasAShortText) {
    // Zero, small values, ordinary driver codes and both int extremes; each of the three libraries
    // must give a non-null text of 1 to 255 characters.
    const int codes[] = {0, -1, -2, -152, -153, 1, 255, -10000, INT_MIN, INT_MAX};
    for (int code : codes) {
        SCOPED_TRACE(code);
        for (const char *text : {GetUILErrorString(code), GetFmtIOErrorString(code), GetGeneralErrorString(code)}) {
            ASSERT_NE(text, nullptr);
            EXPECT_GT(std::strlen(text), 0u);
            EXPECT_LE(std::strlen(text), 255u);
        }
    }
    EXPECT_STREQ(GetUILErrorString(zq::engine::kNoUserInterface), "No user interface is available in this process.");
    EXPECT_STREQ(GetGeneralErrorString(0), "No error.");
    EXPECT_STREQ(GetGeneralErrorString(42), "Error code 42.");
    char small[8];
    // The text for LONG_MIN is longer than the buffer, so it is cut to 7 characters plus the NUL.
    zq::engine::errorText(zq::engine::ErrorLibrary::General, LONG_MIN, small, sizeof small);
    EXPECT_EQ(std::strlen(small), 7u) << "cut to the buffer, NUL-terminated";
}

TEST(EngineUserInterface, HeadlessLookupsFailAndQuitReturns) {
    char text[32];
    // The buffer is filled with 'x' first, so the empty string seen at 204 proves the lookup wrote
    // it.
    std::memset(text, 'x', sizeof text);
    EXPECT_LT(GetCtrlAttribute(1, 2, 501, text), 0);
    EXPECT_STREQ(text, "");
    std::memset(text, 'x', sizeof text);
    EXPECT_LT(GetMenuBarAttribute(1, 2, 1042, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_LT(GetCtrlAttribute(1, 2, 641, nullptr), 0);
    int before = zq::engine::quitRequests();
    // Quitting only counts a request and returns 0.
    EXPECT_EQ(QuitUserInterface(0), 0);
    EXPECT_EQ(zq::engine::quitRequests(), before + 1);
}

// A host's handler answers into a buffer of the engine's own: a refusal leaves
// an empty text whatever the handler wrote, and its result is passed on.
int hostCtrl(int panel, int control, int attribute, char *text, int size) {
    std::snprintf(text, static_cast<std::size_t>(size), "%d/%d/%d", panel, control, attribute);
    return control < 0 ? -7 : 3;
}

TEST(EngineUserInterface, HostHandlerAnswersTheLookups) {
    // Only the control handler is set; the menu-bar handler stays null.
    SetUserInterfaceAttributeHandlers(hostCtrl, nullptr);
    char text[32];
    EXPECT_EQ(GetCtrlAttribute(1, 2, 501, text), 3);
    EXPECT_STREQ(text, "1/2/501");
    // hostCtrl wrote "1/-2/641", but its negative result makes the caller's text empty.
    EXPECT_EQ(GetCtrlAttribute(1, -2, 641, text), -7);
    EXPECT_STREQ(text, "");
    // A null buffer still reaches the handler, which writes into the engine's own buffer and
    // returns 3.
    EXPECT_EQ(GetCtrlAttribute(1, 2, 641, nullptr), 3);
    EXPECT_EQ(GetMenuBarAttribute(1, 2, 1042, text), zq::engine::kNoUserInterface) << "only the control handler is set";
    // Clearing both handlers brings back the headless failure, so later tests are not answered by
    // hostCtrl.
    SetUserInterfaceAttributeHandlers(nullptr, nullptr);
    EXPECT_LT(GetCtrlAttribute(1, 2, 501, text), 0);
}

}  // namespace
