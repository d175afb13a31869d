// Calls any command function of the registry with one value, the way a
// generic client (the command-line tool, a binding) does: the value in, the
// value read back out, each cast to the function's own C types.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "ZQ5082drive.h"
#include "drv/registry.h"

namespace registry_call {

using zq::registry::Entry;
using zq::registry::Kind;
using zq::registry::SlotType;

struct Value {
    double number = 0;             // a set's argument, or what a query gave
    double number2 = 0;            // a pair's second argument
    std::string text;              // a Set-string's argument, or a text query's reply
    std::vector<double> list;      // a list query's values; SetLists' frequency, power, dwell values
    std::vector<double> list2, list3;
};

template <typename Fn>
Fn as(const Entry &e) {
    return reinterpret_cast<Fn>(e.api);
}

// Calls e on session h (or its forwarder when `forwarder` is set). Queries
// fill `io` with what they read.
inline long call(const Entry &e, unsigned long h, Value &io, bool forwarder = false) {
    using H = unsigned long;
    auto fn = [&](auto api, auto fwd, auto... args) -> long {
        if (forwarder) return reinterpret_cast<decltype(fwd)>(e.forward)(args...);
        return reinterpret_cast<decltype(api)>(e.api)(h, args...);
    };
#define ZQ_TEST_SIG(...) static_cast<long(ZQ_STDCALL *)(H, ##__VA_ARGS__)>(nullptr), static_cast<long (*)(__VA_ARGS__)>(nullptr)
    switch (e.kind) {
    case Kind::SetReal: return fn(ZQ_TEST_SIG(double), io.number);
    case Kind::SetPair: return fn(ZQ_TEST_SIG(double, double), io.number, io.number2);
    case Kind::SetInt: return fn(ZQ_TEST_SIG(long), static_cast<long>(io.number));
    case Kind::SetUInt: return fn(ZQ_TEST_SIG(unsigned long), static_cast<unsigned long>(io.number));
    case Kind::SetU16:
    case Kind::SetBool:
    case Kind::SetEnum: return fn(ZQ_TEST_SIG(unsigned short), static_cast<unsigned short>(io.number));
    case Kind::SetPlain: return fn(ZQ_TEST_SIG(short), static_cast<short>(io.number));
    case Kind::SetString: return fn(ZQ_TEST_SIG(char *), const_cast<char *>(io.text.c_str()));
    case Kind::Exec:
        if (forwarder) return reinterpret_cast<long (*)()>(e.forward)();
        return reinterpret_cast<long(ZQ_STDCALL *)(H)>(e.api)(h);
    case Kind::QurReal: return fn(ZQ_TEST_SIG(double *), &io.number);
    case Kind::QurInt:
    case Kind::QurPlainInt: {
        long v = 0;
        long r = fn(ZQ_TEST_SIG(long *), &v);
        io.number = static_cast<double>(v);
        return r;
    }
    case Kind::QurUInt: {
        unsigned long v = 0;
        long r = fn(ZQ_TEST_SIG(unsigned long *), &v);
        io.number = static_cast<double>(v);
        return r;
    }
    case Kind::QurU16:
    case Kind::QurBool:
    case Kind::QurEnum:
    case Kind::QurNumber: {
        unsigned short v = 0;
        long r = fn(ZQ_TEST_SIG(unsigned short *), &v);
        io.number = v;
        return r;
    }
    case Kind::QurPlainShort:
    case Kind::QurSlotShort: {
        short v = 0;
        long r = fn(ZQ_TEST_SIG(short *), &v);
        io.number = v;
        return r;
    }
    case Kind::QurString:
    case Kind::QurWholeReply: {
        std::vector<char> buf(4096, '\0');
        long r = fn(ZQ_TEST_SIG(char *), buf.data());
        io.text = buf.data();
        return r;
    }
    case Kind::QurList: {
        io.list.assign(ZQ5082_LIST_POINTS, 0.0);
        return fn(ZQ_TEST_SIG(double *), io.list.data());
    }
    case Kind::SetCount:
        return reinterpret_cast<long(ZQ_STDCALL *)(unsigned short)>(e.api)(static_cast<unsigned short>(io.number));
    case Kind::SetLists:
        return fn(ZQ_TEST_SIG(double *, double *, double *, long), io.list.data(), io.list2.data(), io.list3.data(),
                  static_cast<long>(io.number));
    }
#undef ZQ_TEST_SIG
    return -1;
}

// The value of e's slot (a triple's value), as a number.
inline double slotNumber(const Entry &e) {
    switch (e.slotType) {
    case SlotType::Double: return *static_cast<const double *>(e.slotAddress);
    case SlotType::Int32: return *static_cast<const std::int32_t *>(e.slotAddress);
    case SlotType::UInt32: return *static_cast<const std::uint32_t *>(e.slotAddress);
    case SlotType::UInt16: return *static_cast<const std::uint16_t *>(e.slotAddress);
    default: return 0;
    }
}

inline std::string slotText(const Entry &e) {
    return e.slotType == SlotType::Text ? std::string(static_cast<const char *>(e.slotAddress)) : std::string();
}

// Test names for the registry's entries: "SetFreqCw".
inline std::string shortName(const Entry &e) { return e.name + std::strlen("ZQ5082_"); }

}  // namespace registry_call
