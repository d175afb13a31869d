// The error stack: ring of 20, saturating count, type derivation, repeat suppression.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ZQ5082drive.h"

namespace {

// The defaults are not zero, so any output a reader leaves unwritten shows up, and an empty pop
// must visibly write 0, 0, "" and 0.
struct Entry {
    long code = 1;
    unsigned short type = 9;
    char file[256] = "x";
    int line = -1;
};

Entry last(errStruct *s) {
    Entry e;
    EXPECT_EQ(GetLastErrorStack(s, &e.code, &e.type, e.file, &e.line), 0);
    return e;
}

Entry pop(errStruct *s) {
    Entry e;
    EXPECT_EQ(PopErrorStack(s, &e.code, &e.type, e.file, &e.line), 0);
    return e;
}

// Starts at -1 so that an unwritten count cannot pass as 0.
long count(errStruct *s) {
    long n = -1;
    EXPECT_EQ(GetErrorCount(s, &n), 0);
    return n;
}

char kModule[] = "ZQ5082drv";

class ErrorStack : public ::testing::Test {
protected:
    // Mode 0 keeps a stack that is already initialised (see 383), so zeroing first makes sure
    // errorInitStat is clear and the initialisation really runs.
    void SetUp() override {
        std::memset(&s, 0, sizeof s);
        ASSERT_EQ(InitialErrorStack(&s, 0), 0);
    }
    void pushCodes(int n) {
        for (int i = 1; i <= n; ++i) ASSERT_EQ(PushErrorStack(&s, -i, 4, kModule, 100 + i), 0);
    }
    errStruct s;
};

TEST_F(ErrorStack, InitialisationSetsTheFields) {
    EXPECT_EQ(s.stackSize, 20);
    EXPECT_EQ(s.topIndex, 0);
    EXPECT_EQ(s.errorInitStat, 1);
    EXPECT_EQ(s.errorOccurStat, 0);
    EXPECT_EQ(s.errorCount, 0);
}

// Mode 0 initialises only when needed, mode 1 always resets, any other mode is refused with
// -10003, and a null stack gives -10022.
TEST_F(ErrorStack, InitialisationModes) {
    pushCodes(3);
    EXPECT_EQ(InitialErrorStack(&s, 0), 0);
    EXPECT_EQ(count(&s), 3) << "mode 0 keeps an initialised stack";
    EXPECT_EQ(InitialErrorStack(&s, 2), -10003);
    EXPECT_EQ(count(&s), 3) << "a bad mode changes nothing";
    EXPECT_EQ(InitialErrorStack(&s, 1), 0);
    EXPECT_EQ(count(&s), 0);
    EXPECT_EQ(s.errorOccurStat, 0);
    EXPECT_EQ(last(&s).code, 0);
    EXPECT_EQ(InitialErrorStack(nullptr, 0), -10022);
}

TEST_F(ErrorStack, TwentyOnePushesKeepTheNewestTwenty) {
    // Only 20 slots exist, so the push of -21 overwrites -1, but the count still says 21.
    pushCodes(21);
    EXPECT_EQ(count(&s), 21);
    EXPECT_EQ(last(&s).code, -21);
    Entry e;
    EXPECT_EQ(GetAppointErrorStack(&s, 20, &e.code, &e.type, e.file, &e.line), 0);
    EXPECT_EQ(e.code, -2);
    EXPECT_EQ(e.line, 102);
    EXPECT_EQ(GetAppointErrorStack(&s, 21, &e.code, nullptr, nullptr, nullptr), -10001);
    // Twenty pops return -21 down to -2, newest first.
    for (int i = 21; i >= 2; --i) {
        Entry p = pop(&s);
        EXPECT_EQ(p.code, -i);
        EXPECT_EQ(p.type, 4);
        EXPECT_STREQ(p.file, "ZQ5082drv");
        EXPECT_EQ(p.line, 100 + i);
    }
    // The 21st pop finds only an empty slot, reports zeros in every field and brings the count
    // from 1 to 0.
    Entry p = pop(&s);
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.type, 0);
    EXPECT_STREQ(p.file, "");
    EXPECT_EQ(p.line, 0);
    EXPECT_EQ(count(&s), 0);
}

// The count stops at 65535 instead of wrapping, after 65540 pushes.
TEST_F(ErrorStack, CountSaturatesAt65535) {
    for (int i = 0; i < 65540; ++i) PushErrorStack(&s, -1 - (i % 3), 0, kModule, i);
    EXPECT_EQ(count(&s), 65535);
}

// After the stack is emptied, the next push writes at the same topIndex rather than advancing it.
TEST_F(ErrorStack, PushAfterEmptyingPopReusesTheSlot) {
    pushCodes(3);
    for (int i = 0; i < 3; ++i) pop(&s);
    int slot = s.topIndex;
    PushErrorStack(&s, -77, 0, kModule, 1);
    EXPECT_EQ(s.topIndex, slot);
    EXPECT_EQ(last(&s).code, -77);
}

// Position 1 is the newest entry, and reading it removes nothing, so the pop still returns -4.
TEST_F(ErrorStack, AppointOneIsTheNewestAndLeavesTheStack) {
    pushCodes(4);
    Entry e;
    EXPECT_EQ(GetAppointErrorStack(&s, 1, &e.code, &e.type, e.file, &e.line), 0);
    EXPECT_EQ(e.code, last(&s).code);
    EXPECT_EQ(pop(&s).code, -4);
}

TEST_F(ErrorStack, AppointChecksInOrder) {
    long code = 5;
    // Before any push: empty entry and 0, whatever the position.
    EXPECT_EQ(GetAppointErrorStack(&s, -3, &code, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(code, 0);
    pushCodes(2);
    // With two entries, position 0 is below the range and gives -10002, and position 3 is above it
    // and gives -10001.
    EXPECT_EQ(GetAppointErrorStack(&s, 0, &code, nullptr, nullptr, nullptr), -10002);
    EXPECT_EQ(GetAppointErrorStack(&s, 3, &code, nullptr, nullptr, nullptr), -10001);
    EXPECT_EQ(GetAppointErrorStack(nullptr, 1, &code, nullptr, nullptr, nullptr), -10022);
}

// Clearing drops the entries and the count but keeps errorOccurStat set and stackSize at 20; a
// null stack gives -10022.
TEST_F(ErrorStack, ClearKeepsTheFlags) {
    pushCodes(2);
    EXPECT_EQ(ClearErrorStack(&s), 0);
    unsigned short occurred = 0;
    EXPECT_EQ(GetErrorOccurStat(&s, &occurred), 0);
    EXPECT_EQ(occurred, 1);
    EXPECT_EQ(s.stackSize, 20);
    EXPECT_EQ(last(&s).code, 0);
    EXPECT_EQ(count(&s), 0);
    EXPECT_EQ(ClearErrorStack(nullptr), -10022);
}

TEST_F(ErrorStack, NullPointersAreRefused) {
    unsigned short u = 0;
    long n = 0;
    EXPECT_EQ(PushErrorStack(&s, -1, 0, nullptr, 1), -10022);
    // The refusal comes before any change, so the occurred flag stays 0.
    EXPECT_EQ(s.errorOccurStat, 0) << "a refused push changes nothing";
    EXPECT_EQ(PushErrorStack(nullptr, -1, 0, kModule, 1), -10022);
    EXPECT_EQ(PopErrorStack(nullptr, nullptr, nullptr, nullptr, nullptr), -10022);
    EXPECT_EQ(GetLastErrorStack(nullptr, nullptr, nullptr, nullptr, nullptr), -10022);
    EXPECT_EQ(GetErrorOccurStat(&s, nullptr), -10022);
    EXPECT_EQ(GetErrorOccurStat(nullptr, &u), -10022);
    EXPECT_EQ(GetErrorInitStat(&s, nullptr), -10022);
    EXPECT_EQ(GetErrorCount(&s, nullptr), -10022);
    EXPECT_EQ(GetErrorCount(nullptr, &n), -10022);
    // Null outputs of the readers are skipped.
    pushCodes(1);
    // Null outputs are skipped, yet the entry is still removed and the count drops to 0.
    EXPECT_EQ(PopErrorStack(&s, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(count(&s), 0);
}

// A 400-character module name is stored as 255 characters, which fits the 256-byte file field with
// its NUL.
TEST_F(ErrorStack, LongModuleNamesAreCutTo255) {
    std::string name(400, 'm');
    ASSERT_EQ(PushErrorStack(&s, -1, 0, name.data(), 1), 0);
    Entry e = last(&s);
    EXPECT_EQ(std::strlen(e.file), 255u);
}

struct TypeCase {
    long code;
    unsigned short type;
};

class SmartPushType : public ::testing::TestWithParam<TypeCase> {};

// SmartPushErrorStackStack takes no type and derives it from the code, as the table at 504 spells
// out.
TEST_P(SmartPushType, DerivesTheTypeFromTheCode) {
    errStruct s{};
    InitialErrorStack(&s, 0);
    SmartPushErrorStackStack(&s, GetParam().code, kModule, 7);
    Entry e = last(&s);
    EXPECT_EQ(e.code, GetParam().code);
    EXPECT_EQ(e.type, GetParam().type);
}

// Each pair of rows marks an edge: -1073807105 is type 3 but -1073807104 is 0; -152 and -1 are
// type 1 but -153 is 0; -10000 through -20000 are type 4 but -9999 and -20001 are 0; positive
// codes are 0.
INSTANTIATE_TEST_SUITE_P(Boundaries, SmartPushType,
                         ::testing::Values(TypeCase{-1073807105L, 3}, TypeCase{-1073807104L, 0},
                                           TypeCase{-1073807343L, 3},  // VI_ERROR_TMO
                                           TypeCase{-152, 1}, TypeCase{-1, 1}, TypeCase{-153, 0},
                                           TypeCase{-10000, 4}, TypeCase{-20000, 4}, TypeCase{-9999, 0},
                                           TypeCase{-20001, 0}, TypeCase{1, 0}, TypeCase{1073676293L, 0}));

// Code 0 is success, so nothing is pushed and the occurred flag stays clear.
TEST(SmartPush, ZeroRecordsNothing) {
    errStruct s{};
    InitialErrorStack(&s, 0);
    SmartPushErrorStackStack(&s, 0, kModule, 1);
    EXPECT_EQ(s.errorOccurStat, 0);
    EXPECT_EQ(s.errorCount, 0);
}

TEST(SmartPush, RepeatsOfTheNewestAreSuppressed) {
    errStruct s{};
    InitialErrorStack(&s, 0);
    SmartPushErrorStackStack(&s, -10003, kModule, 1);
    SmartPushErrorStackStack(&s, -10003, kModule, 2);
    EXPECT_EQ(s.errorCount, 1);
    EXPECT_EQ(last(&s).line, 1) << "the innermost site is kept";
    // A repeat is dropped only when it equals the newest entry; -10003 after -10022 is pushed,
    // which makes the count 3.
    SmartPushErrorStackStack(&s, -10022, kModule, 3);
    SmartPushErrorStackStack(&s, -10003, kModule, 4);
    EXPECT_EQ(s.errorCount, 3);
    SmartPushErrorStackStack(nullptr, -1, kModule, 5);  // does nothing, no crash
}

// The stack is exported and writable: a stack never initialised, or one whose
// fields a client scribbled over, must never be indexed outside its 20 entries.
struct Scribble {
    int32_t stackSize;
    int32_t topIndex;
    int32_t errorCount;
};

class ScribbledStack : public ::testing::TestWithParam<Scribble> {};

TEST_P(ScribbledStack, StaysInsideTheRing) {
    // The canary lies after the stack inside one object, so any write beyond the stack's entries
    // changes its 0x5a bytes.
    struct Guarded {
        errStruct s;
        char canary[64];
    } g;
    std::memset(&g, 0, sizeof g);
    std::memset(g.canary, 0x5a, sizeof g.canary);
    g.s.stackSize = GetParam().stackSize;
    g.s.topIndex = GetParam().topIndex;
    g.s.errorCount = GetParam().errorCount;
    g.s.errorOccurStat = 1;
    // Thirty rounds mix pushes, reads at positions 1 to 7, reads of the newest entry and a pop
    // every third round, so every index path meets the scribbled fields.
    for (int i = 0; i < 30; ++i) {
        PushErrorStack(&g.s, -5, 0, kModule, i);
        long code;
        GetAppointErrorStack(&g.s, 1 + i % 7, &code, nullptr, nullptr, nullptr);
        GetLastErrorStack(&g.s, &code, nullptr, nullptr, nullptr);
        if (i % 3 == 0) PopErrorStack(&g.s, &code, nullptr, nullptr, nullptr);
    }
    for (char c : g.canary) ASSERT_EQ(c, 0x5a);
}

// Zero, negative, oversized and extreme int values, plus a count at its saturation limit and one
// at INT_MIN.
INSTANTIATE_TEST_SUITE_P(Values, ScribbledStack,
                         ::testing::Values(Scribble{0, 0, 0}, Scribble{0, 5, 3}, Scribble{-4, -9, -2},
                                           Scribble{1000, 999, 1000}, Scribble{20, 25, 65535},
                                           Scribble{2147483647, -2147483647 - 1, 2147483647},
                                           Scribble{20, 3, -2147483647 - 1}));

// With stackSize still 0, each push goes to slot 0 and overwrites the one before, so only -2 is
// left, and popping it leaves topIndex at 0.
TEST(NeverInitialised, PushesGoToSlotZero) {
    errStruct s{};
    PushErrorStack(&s, -1, 0, kModule, 1);
    PushErrorStack(&s, -2, 0, kModule, 2);
    EXPECT_EQ(s.topIndex, 0);
    EXPECT_EQ(last(&s).code, -2);
    EXPECT_EQ(pop(&s).code, -2);
    EXPECT_EQ(s.topIndex, 0);
}

}  // namespace
