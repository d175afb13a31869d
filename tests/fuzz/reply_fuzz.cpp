// libFuzzer target: any bytes as the reply of one query of every kind.
//
// The first byte picks how the reply arrives (whole, or trickling in chunks),
// the rest is the reply. Each query must return success, -10004 or the status
// of its failed read, and write its caller's buffer only within the size the
// header states (the buffers here are exactly that size, so the address
// sanitizer sees one byte too many); text outputs end in a NUL within it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drv/registry.h"
#include "query_reply_fuzz.h"

namespace {

using zq::registry::Entry;
using zq::registry::Kind;

// The caller's buffer for a text query, as the header states it.
std::size_t textSize(const Entry &e) {
    if (e.kind == Kind::QurString) return 256;
    if (std::strcmp(e.name, "ZQ5082_QurSystErr") == 0) return 256;
    return 1601;
}

// One query of each kind, and every text query (their sizes differ).
std::vector<const Entry *> queries() {
    std::vector<const Entry *> out;
    bool seen[64] = {};
    for (std::size_t i = 0; i < zq::registry::entryCount(); ++i) {
        const Entry &e = zq::registry::entries()[i];
        if (!e.isQuery() || !e.handle) continue;
        const bool text = e.kind == Kind::QurString || e.kind == Kind::QurWholeReply;
        if (!text && seen[static_cast<int>(e.kind)]) continue;
        seen[static_cast<int>(e.kind)] = true;
        out.push_back(&e);
    }
    return out;
}

template <typename T>
long callWith(const Entry &e, unsigned long h, T *out) {
    return reinterpret_cast<long(ZQ_STDCALL *)(unsigned long, T *)>(e.api)(h, out);
}

long runQuery(const Entry &e, unsigned long h) {
    switch (e.kind) {
    case Kind::QurReal: {
        double v = 0;
        return callWith(e, h, &v);
    }
    case Kind::QurInt:
    case Kind::QurPlainInt: {
        long v = 0;
        return callWith(e, h, &v);
    }
    case Kind::QurUInt: {
        unsigned long v = 0;
        return callWith(e, h, &v);
    }
    case Kind::QurPlainShort:
    case Kind::QurSlotShort: {
        short v = 0;
        return callWith(e, h, &v);
    }
    case Kind::QurString:
    case Kind::QurWholeReply: {
        const std::size_t size = textSize(e);
        std::vector<char> text(size, 'x');
        text[0] = '\0';
        const long r = callWith(e, h, text.data());
        fuzz::check(std::memchr(text.data(), '\0', size) != nullptr, "a text output without its NUL");
        return r;
    }
    case Kind::QurList: {
        std::vector<double> values(ZQ5082_LIST_POINTS);
        return callWith(e, h, values.data());
    }
    default: {
        unsigned short v = 0;
        return callWith(e, h, &v);
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const std::vector<const Entry *> all = queries();
    if (size == 0) return 0;
    fuzz::FakeInstrument instrument;
    for (const Entry *e : all) {
        instrument.queue(data + 1, size - 1, data[0]);
        const long r = runQuery(*e, instrument.handle());
        if (!fuzz::replyResult(r)) {
            std::fprintf(stderr, "%s returned %ld\n", e->name, r);
            std::abort();
        }
        fuzz::check(std::memchr(zq5082Str.ReplyBuf, '\0', sizeof zq5082Str.ReplyBuf) != nullptr,
                    "ReplyBuf without its NUL");
    }
    return 0;
}
