// The global error stack: a ring of 20 entries and a count of pushes.
//
// Every function works under the shared-state lock, whichever stack it is
// handed, so one thread's push never meets another's pop half done.
//
// The stack is exported and writable by client programs, so every index into
// the ring is brought into range before use: a stack that was never
// initialised (size 0) behaves as a ring of one slot, slot 0.
#include "ZQ5082drive.h"

#include <cstdint>
#include <cstring>

#include "error/codes.h"
#include "platform/engine/locks.h"
#include "platform/engine/text_copy.h"

struct errStruct ErrorStatck;

namespace {

constexpr int kRing = ZQ5082_ERROR_STACK_SIZE;
constexpr int32_t kCountCeiling = 65535;
constexpr size_t kNameMax = 255;

int ringSize(const errStruct *s) {
    if (s->stackSize < 1) return 1;
    if (s->stackSize > kRing) return kRing;
    return s->stackSize;
}

int slotOf(const errStruct *s, int32_t index) {
    return (index >= 0 && index < ringSize(s)) ? index : 0;
}

int stepBack(const errStruct *s, int slot) {
    return slot > 0 ? slot - 1 : ringSize(s) - 1;
}

void emptySlot(errStruct *s, int slot) {
    s->errorType[slot] = 0;
    s->errorCode[slot] = 0;
    std::memset(s->fileName[slot], 0, sizeof s->fileName[slot]);
    s->lineNumber[slot] = 0;
}

void emptyAll(errStruct *s) {
    for (int i = 0; i < kRing; ++i) emptySlot(s, i);
}

// Copies one entry (or an empty one for slot < 0) to the caller's outputs; null outputs are skipped.
void copyOut(const errStruct *s, int slot, long *code, unsigned short *type, char *file, int *line) {
    if (code) *code = slot < 0 ? 0 : s->errorCode[slot];
    if (type) *type = slot < 0 ? 0 : s->errorType[slot];
    if (line) *line = slot < 0 ? 0 : s->lineNumber[slot];
    if (file) {
        if (slot < 0) {
            file[0] = '\0';
        } else {
            // The field may have been filled by a client without a terminator.
            zq::copyText(file, kNameMax + 1, s->fileName[slot]);
        }
    }
}

bool holdsNothing(const errStruct *s) { return s->errorOccurStat == 0 || s->errorCount == 0; }

}  // namespace

extern "C" {

ZQ_API long InitialErrorStack(struct errStruct *s, unsigned short mode) {
    zq::locks::SharedLock shared;
    if (!s) return zq::kErrNullPointer;
    if (mode == 1) {
        s->errorInitStat = 0;
    } else if (mode != 0) {
        return zq::kErrBadChoice;
    }
    if (s->errorInitStat != 0) return zq::kOk;
    s->errorInitStat = 1;
    s->stackSize = kRing;
    s->topIndex = 0;
    s->errorOccurStat = 0;
    s->errorCount = 0;
    emptyAll(s);
    return zq::kOk;
}

ZQ_API long PushErrorStack(struct errStruct *s, long code, unsigned short type, char *file, int line) {
    zq::locks::SharedLock shared;
    if (!s || !file) return zq::kErrNullPointer;
    s->errorOccurStat = 1;
    int top = slotOf(s, s->topIndex);
    if (s->errorCount != 0) top = top < ringSize(s) - 1 ? top + 1 : 0;
    s->topIndex = top;
    // A count a client put beyond the ceiling must not overflow either.
    if (s->errorCount != kCountCeiling && s->errorCount != INT32_MAX) s->errorCount += 1;
    s->errorCode[top] = static_cast<int32_t>(code);
    s->errorType[top] = type;
    s->lineNumber[top] = line;
    // Names longer than the field are cut to 255 characters.
    zq::copyText(s->fileName[top], sizeof s->fileName[top], file, zq::Cut::AnyByte, zq::Rest::Zeros);
    return zq::kOk;
}

ZQ_API long PopErrorStack(struct errStruct *s, long *code, unsigned short *type, char *file, int *line) {
    zq::locks::SharedLock shared;
    if (!s) return zq::kErrNullPointer;
    if (holdsNothing(s)) {
        copyOut(s, -1, code, type, file, line);
        return zq::kOk;
    }
    int top = slotOf(s, s->topIndex);
    copyOut(s, top, code, type, file, line);
    emptySlot(s, top);
    if (s->errorCount != INT32_MIN) s->errorCount -= 1;
    if (s->errorCount > 0) top = stepBack(s, top);
    s->topIndex = top;
    return zq::kOk;
}

ZQ_API long ClearErrorStack(struct errStruct *s) {
    zq::locks::SharedLock shared;
    if (!s) return zq::kErrNullPointer;
    s->topIndex = 0;
    s->errorCount = 0;
    emptyAll(s);
    return zq::kOk;
}

ZQ_API long GetErrorOccurStat(struct errStruct *s, unsigned short *out) {
    zq::locks::SharedLock shared;
    if (!s || !out) return zq::kErrNullPointer;
    *out = s->errorOccurStat;
    return zq::kOk;
}

ZQ_API long GetErrorInitStat(struct errStruct *s, unsigned short *out) {
    zq::locks::SharedLock shared;
    if (!s || !out) return zq::kErrNullPointer;
    *out = s->errorInitStat;
    return zq::kOk;
}

ZQ_API long GetErrorCount(struct errStruct *s, long *out) {
    zq::locks::SharedLock shared;
    if (!s || !out) return zq::kErrNullPointer;
    *out = s->errorCount;
    return zq::kOk;
}

ZQ_API long GetLastErrorStack(struct errStruct *s, long *code, unsigned short *type, char *file, int *line) {
    zq::locks::SharedLock shared;
    if (!s) return zq::kErrNullPointer;
    copyOut(s, holdsNothing(s) ? -1 : slotOf(s, s->topIndex), code, type, file, line);
    return zq::kOk;
}

ZQ_API long GetAppointErrorStack(struct errStruct *s, long n, long *code, unsigned short *type, char *file,
                                 int *line) {
    zq::locks::SharedLock shared;
    if (!s) return zq::kErrNullPointer;
    if (s->errorOccurStat == 0) {
        copyOut(s, -1, code, type, file, line);
        return zq::kOk;
    }
    if (n < 1) return zq::kErrTooSmall;
    if (n > s->errorCount || n > s->stackSize) return zq::kErrTooLarge;
    // n - 1 steps back from the newest entry, wrapping from slot 0 to the last slot.
    const int64_t ring = ringSize(s);
    int64_t slot = (slotOf(s, s->topIndex) - (static_cast<int64_t>(n) - 1)) % ring;
    if (slot < 0) slot += ring;
    copyOut(s, static_cast<int>(slot), code, type, file, line);
    return zq::kOk;
}

ZQ_API void SmartPushErrorStackStack(struct errStruct *s, long code, char *file, int line) {
    if (code == 0) return;
    zq::locks::SharedLock shared;
    long newest = 0;
    if (GetLastErrorStack(s, &newest, nullptr, nullptr, nullptr) != zq::kOk) return;
    if (code == newest) return;
    unsigned short type = zq::kTypeGeneral;
    if (code <= -1073807105L) {
        type = zq::kTypeVisa;
    } else if (code >= -152 && code <= -1) {
        type = zq::kTypeUserInterface;
    } else if (code >= -20000 && code <= -10000) {
        type = zq::kTypeDriver;
    }
    PushErrorStack(s, code, type, file, line);
}

}  // extern "C"

namespace zq {

long record(long result, const char *module, int line) {
    SmartPushErrorStackStack(&ErrorStatck, result, const_cast<char *>(module), line);
    return result;
}

}  // namespace zq
