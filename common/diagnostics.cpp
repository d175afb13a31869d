// Developer diagnostics: modal pop-ups telling a host program's developers
// that an assertion failed or that a menu item or control is not finished.
// They touch neither the error stack nor any instrument.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "ZQ5082drive.h"
#include "platform/engine/engine.h"
#include "platform/engine/gbk.h"

namespace {

const char kLocationLine[] = "->定位:文件[ %s ]中的第[ %d ]行\n";
const char kAssertDetail[] = "->信息:[ %s ]\n";
const char kAssertAdvice[] = "->建议:检查修改源代码后重新编译运行";
const char kUnfinishedAdvice[] = "->建议:检查修改源代码后重新编译运行或等待软件人员完善";
const char kMenuDetail[] = "->信息:菜单项[ %s ]尚未完成\n";
const char kCtrlDetailIdOnly[] = "->信息:(控件ID[ %s ])尚未完成\n";
const char kCtrlDetail[] = "->信息:控件名称[ %s ](控件ID[ %s ])尚未完成\n";
const char kAssertTitle[] = "断言捕获到错误";
const char kMenuTitle[] = "发现未完成的菜单";
const char kCtrlTitle[] = "发现未完成的控件";
const char kMenuLookupFailedTitle[] = "函数GetMenuBarAttribute()返回值错误";
const char kCtrlLookupFailedTitle[] = "函数GetCtrlAttribute()返回值错误";

constexpr std::size_t kMessageSize = 256;
constexpr std::size_t kAssertDetailSize = 256;
constexpr std::size_t kDetailSize = 128;
constexpr std::size_t kAttributeSize = zq::engine::kAttributeTextSize;

// A zero-filled text buffer that takes whole characters while they fit and,
// once one did not, nothing more: a cut text ends where it was cut.
class Text {
public:
    Text(char *buf, std::size_t size) : m_buf(buf), m_size(size) { std::memset(buf, 0, size); }

    void append(const char *text) {
        const auto *p = reinterpret_cast<const unsigned char *>(text != nullptr ? text : "");
        while (!m_full && *p != 0) {
            const std::size_t n = zq::gbk::charBytes(p);
            if (m_length + n >= m_size) {
                m_full = true;
                break;
            }
            std::memcpy(m_buf + m_length, p, n);
            m_length += n;
            p += n;
        }
    }

    // Appends a template, its %s replaced by the texts in order and %d by number.
    void format(const char *tmpl, std::initializer_list<const char *> texts, int number = 0) {
        auto next = texts.begin();
        char piece[3] = "";
        for (const char *p = tmpl; *p != 0 && !m_full; ++p) {
            if (p[0] == '%' && p[1] == 's') {
                append(next != texts.end() ? *next++ : "");
                ++p;
            } else if (p[0] == '%' && p[1] == 'd') {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%d", number);
                append(digits);
                ++p;
            } else {
                // Copied as one piece, so a cut never splits a character of the template.
                const std::size_t n = zq::gbk::charBytes(reinterpret_cast<const unsigned char *>(p));
                std::memcpy(piece, p, n);
                piece[n] = '\0';
                append(piece);
                p += n - 1;
            }
        }
    }

    const char *c_str() const { return m_buf; }

private:
    char *m_buf;
    std::size_t m_size;
    std::size_t m_length = 0;
    bool m_full = false;
};

}  // namespace

extern "C" {

ZQ_API void RunAssert368(const char *str, const char *fileName, const int lineNumber) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Drops buffered input where the C library defines it (glibc, the Windows CRT).
    std::fflush(stdin);

    char messageBuf[kMessageSize];
    char detailBuf[kAssertDetailSize];
    Text message(messageBuf, sizeof messageBuf);
    Text detail(detailBuf, sizeof detailBuf);
    message.format(kLocationLine, {fileName}, lineNumber);
    detail.format(kAssertDetail, {str});
    message.append(detail.c_str());
    message.append(kAssertAdvice);

    MessagePopup(kAssertTitle, message.c_str());
    MessagePopup(kAssertTitle, message.c_str());
    QuitUserInterface(0);
}

ZQ_API void MenuUnfinishPop(const int menuBar, const int menuItem, const char *fileName, const int lineNumber) {
    char messageBuf[kMessageSize];
    char detailBuf[kDetailSize];
    char itemText[kAttributeSize] = {};
    Text message(messageBuf, sizeof messageBuf);
    Text detail(detailBuf, sizeof detailBuf);

    const int found = GetMenuBarAttribute(menuBar, menuItem, zq::engine::kMenuItemText, itemText);
    message.format(kLocationLine, {fileName}, lineNumber);
    if (found < 0) {
        message.append(kUnfinishedAdvice);
        MessagePopup(kMenuLookupFailedTitle, message.c_str());
        return;
    }
    detail.format(kMenuDetail, {itemText});
    message.append(detail.c_str());
    message.append(kUnfinishedAdvice);
    MessagePopup(kMenuTitle, message.c_str());
}

ZQ_API void CtrUnfinishPop(const int panel, const int control, const char *fileName, const int lineNumber) {
    char messageBuf[kMessageSize];
    char detailBuf[kDetailSize];
    char idText[kAttributeSize] = {};
    char nameText[kAttributeSize] = {};
    Text message(messageBuf, sizeof messageBuf);
    Text detail(detailBuf, sizeof detailBuf);

    message.format(kLocationLine, {fileName}, lineNumber);
    if (GetCtrlAttribute(panel, control, zq::engine::kCtrlIdText, idText) < 0) {
        message.append(kUnfinishedAdvice);
        MessagePopup(kCtrlLookupFailedTitle, message.c_str());
        return;
    }
    if (GetCtrlAttribute(panel, control, zq::engine::kCtrlNameText, nameText) < 0) {
        detail.format(kCtrlDetailIdOnly, {idText});
        message.append(detail.c_str());
        message.append(kUnfinishedAdvice);
        MessagePopup(kCtrlLookupFailedTitle, message.c_str());
        return;
    }
    detail.format(kCtrlDetail, {nameText, idText});
    message.append(detail.c_str());
    message.append(kUnfinishedAdvice);
    MessagePopup(kCtrlTitle, message.c_str());
}

}  // extern "C"
