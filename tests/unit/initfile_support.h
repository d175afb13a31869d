// Shared by the init-file tests: a fixture with its own file, and whole-store snapshots.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/slot_facts.h"
#include "drv/store.h"

namespace initfile_test {

// Lines of a saved file (0-based): the five of the comment block, then entry n
// of 5 to 22 on line n, the three lists, entry n of 26 to 83 on line n + 4800,
// and the empty line and end line of entry 84.
// The count follows from the slot rows: one line per setting, a list's 1601.
constexpr int kLines = 5 + static_cast<int>(zq::facts::settingCount()) + 3 * (ZQ5082_LIST_POINTS - 1) + 2;
constexpr int kListFreqLine = 23;
constexpr int kListPowLine = kListFreqLine + ZQ5082_LIST_POINTS;
constexpr int kListDwellLine = kListPowLine + ZQ5082_LIST_POINTS;
constexpr int lineOfEntry(int entry) { return entry <= 22 ? entry : entry + 4800; }

inline std::string readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A saved file's text with LF line ends: on Windows the file has CRLF, and
// every line must end so.
inline std::string readSavedText(const std::string &path) {
    std::string bytes = readBytes(path);
#if defined(_WIN32)
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        EXPECT_FALSE(bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) << "a line feed without CR at byte " << i;
        text += bytes[i];
    }
    return text;
#else
    return bytes;
#endif
}

inline void writeBytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Splits at '\n'; the final line end gives no extra empty line.
inline std::vector<std::string> splitLines(const std::string &bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::string joinLines(const std::vector<std::string> &lines, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) out += lines[i] + "\n";
    return out;
}

// The text of a line up to and including its last blank: the label of a scalar entry.
inline std::string labelOf(const std::string &line) { return line.substr(0, line.rfind(' ') + 1); }

struct Snapshot {
    zq5082NumberTable number;
    zq5082UnitTable unit;
    zq5082BoolTable boolean;
    zq5082EnumTable enumeration;
    zq5082StrTable str;

    static Snapshot take() {
        Snapshot s;
        std::memcpy(&s.number, &zq5082Number, sizeof s.number);
        std::memcpy(&s.unit, &zq5082Unit, sizeof s.unit);
        std::memcpy(&s.boolean, &zq5082Bool, sizeof s.boolean);
        std::memcpy(&s.enumeration, &zq5082Enum, sizeof s.enumeration);
        std::memcpy(&s.str, &zq5082Str, sizeof s.str);
        return s;
    }
    bool sameAs(const Snapshot &o) const {
        return std::memcmp(&number, &o.number, sizeof number) == 0 && std::memcmp(&unit, &o.unit, sizeof unit) == 0 &&
               std::memcmp(&boolean, &o.boolean, sizeof boolean) == 0 &&
               std::memcmp(&enumeration, &o.enumeration, sizeof enumeration) == 0 &&
               std::memcmp(&str, &o.str, sizeof str) == 0;
    }
};

inline long newestCode(char *module = nullptr) {
    long code = 0;
    GetLastErrorStack(&ErrorStatck, &code, nullptr, module, nullptr);
    return code;
}

// Each test works on a file of its own in the test temporary directory, with the
// store at its defaults and the error stack empty.
class InitFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitialErrorStack(&ErrorStatck, 1);
        zq::store::applyDefaults(zq::store::Reset::Everything);
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char &c : name) {
            if (c == '/') c = '_';
        }
        path_ = ::testing::TempDir() + "zq5082_" + name + ".ini";
    }
    void TearDown() override {
        std::remove(path_.c_str());
        m_workAttr = 0;
    }

    char *path() { return &path_[0]; }
    std::string saved() {
        EXPECT_EQ(ZQ5082_SaveInitFile(0, path()), 0);
        return readSavedText(path_);
    }
    long loadText(const std::string &bytes) {
        writeBytes(path_, bytes);
        return ZQ5082_LoadInitFile(0, path());
    }

    std::string path_;
};

}  // namespace initfile_test
