// One call adapter per registry row, emitted from the parameters of the row's
// own function: a generic caller (the tests, the command-line tool) hands it
// values and gets back what a query read, and never decodes a C signature.
//
// The adapter's parameter types are deduced from the function's pointer; its
// Signature says, from the same types, what the function takes and gives, for
// a caller that parses values or a generator that describes them.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "ZQ5082drive.h"

namespace zq::registry {

// The values of one call: what a set takes, what a query gave.
struct Values {
    double number = 0;         // the first number taken, or the number a query read
    double number2 = 0;        // the second number taken (a pair)
    std::string text;          // the text taken, or the text a query read
    std::vector<double> list;  // a list query's values; the lists taken, in order
    std::vector<double> list2, list3;
};

// What a query gives back.
enum class Output : unsigned char { None, Number, Text, List };

struct Signature {
    int numbers;         // numbers taken (0, 1 or 2)
    bool text;           // takes a text
    int lists;           // lists taken
    bool whole;          // the numbers, taken or given, are whole
    double low, high;    // the range the numbers' C type holds
    Output output;
    const char *cType;   // the C type of the value: "double", "unsigned short", ...
};

using Adapter = long (*)(unsigned long handle, Values &io, bool forwarder);

// The longest text a query writes is a reply line: 1601 bytes.
inline constexpr std::size_t kAdapterTextBuffer = 4096;

namespace adapt {

template <typename T>
constexpr const char *cTypeName() {
    if constexpr (std::is_same_v<T, double>) return "double";
    else if constexpr (std::is_same_v<T, long>) return "long";
    else if constexpr (std::is_same_v<T, unsigned long>) return "unsigned long";
    else if constexpr (std::is_same_v<T, unsigned short>) return "unsigned short";
    else if constexpr (std::is_same_v<T, short>) return "short";
    else return "char *";
}

// A double into an integer type without undefined behaviour: out-of-range and
// NaN values wrap as a C cast through a 64-bit integer does on every host.
template <typename T>
T toType(double value) {
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(value);
    } else {
        if (!(value >= -9.2e18 && value <= 9.2e18)) return T{};
        return static_cast<T>(static_cast<long long>(value));
    }
}

struct Cursor {
    bool query;
    bool singleValue;  // a query's double * is one value, not a list
    int numbers = 0;
    int lists = 0;
};

// Storage for one parameter: built from the values, passed, and read back.
template <typename T>
struct Param {  // a number taken
    T value;
    Param(Values &io, Cursor &c) : value(toType<T>(c.numbers++ == 0 ? io.number : io.number2)) {}
    T arg() { return value; }
    void give(Values &) {}
};
template <typename T>
struct Param<T *> {  // a number a query gives
    T value{};
    Param(Values &, Cursor &) {}
    T *arg() { return &value; }
    void give(Values &io) { io.number = static_cast<double>(value); }
};
template <>
struct Param<char *> {
    std::vector<char> buffer;
    bool query;
    Param(Values &io, Cursor &c) : query(c.query) {
        if (query) buffer.assign(kAdapterTextBuffer, '\0');
        else buffer.assign(io.text.begin(), io.text.end()), buffer.push_back('\0');
    }
    char *arg() { return buffer.data(); }
    void give(Values &io) {
        if (query) io.text = buffer.data();
    }
};
template <>
struct Param<double *> {  // one value read, a list read, or a list taken
    double value = 0;
    std::vector<double> *list = nullptr;
    Param(Values &io, Cursor &c) {
        if (c.query && c.singleValue) return;
        if (c.query) {
            io.list.assign(ZQ5082_LIST_POINTS, 0.0);
            list = &io.list;
            return;
        }
        std::vector<double> *const taken[] = {&io.list, &io.list2, &io.list3};
        list = taken[c.lists++ % 3];
    }
    double *arg() { return list ? list->data() : &value; }
    void give(Values &io) {
        if (!list) io.number = value;
    }
};

template <typename... A, typename Call>
long with([[maybe_unused]] Cursor cursor, Values &io, Call call) {
    std::tuple<Param<A>...> params{Param<A>(io, cursor)...};
    const long result = std::apply([&](auto &...p) { return call(p.arg()...); }, params);
    std::apply([&](auto &...p) { (p.give(io), ...); }, params);
    return result;
}

template <bool Query, bool SingleValue, typename... A>
constexpr Signature signatureOf() {
    Signature s{0, false, 0, false, 0, 0, Output::None, "void"};
    [[maybe_unused]] auto add = [&s](auto tag) {
        using T = typename decltype(tag)::type;
        if constexpr (std::is_same_v<T, char *>) {
            s.cType = "char *";
            if (Query) s.output = Output::Text;
            else s.text = true;
        } else if constexpr (std::is_pointer_v<T>) {
            using V = std::remove_pointer_t<T>;
            if (Query && SingleValue) {
                s.output = Output::Number;
                s.whole = std::is_integral_v<V>;
                s.low = static_cast<double>(std::numeric_limits<V>::lowest());
                s.high = static_cast<double>(std::numeric_limits<V>::max());
                s.cType = cTypeName<V>();
            } else if (Query) {
                s.output = Output::List;
                s.cType = "double *";
            } else {
                ++s.lists;
                s.cType = "double *";
            }
        } else if (s.lists == 0) {
            ++s.numbers;
            s.whole = std::is_integral_v<T>;
            s.low = static_cast<double>(std::numeric_limits<T>::lowest());
            s.high = static_cast<double>(std::numeric_limits<T>::max());
            s.cType = cTypeName<T>();
        }
    };
    (add(std::common_type<A>{}), ...);
    return s;
}

template <typename Api>
struct ApiFunction;
template <typename... A>
struct ApiFunction<long(ZQ_STDCALL *)(unsigned long, A...)> {
    template <bool Query, bool SingleValue, auto api, auto forward>
    static long call(unsigned long handle, Values &io, bool forwarder) {
        const Cursor cursor{Query, SingleValue};
        if (forwarder) return with<A...>(cursor, io, [](A... a) { return forward(a...); });
        return with<A...>(cursor, io, [handle](A... a) { return api(handle, a...); });
    }
    template <bool Query, bool SingleValue>
    static constexpr Signature signature = signatureOf<Query, SingleValue, A...>();
};

// A function without the handle and without a forwarder (the list's count).
template <typename Bare>
struct BareFunction;
template <typename... A>
struct BareFunction<long(ZQ_STDCALL *)(A...)> {
    template <bool Query, bool SingleValue, auto api, auto>
    static long call(unsigned long, Values &io, bool) {
        return with<A...>(Cursor{Query, SingleValue}, io, [](A... a) { return api(a...); });
    }
    template <bool Query, bool SingleValue>
    static constexpr Signature signature = signatureOf<Query, SingleValue, A...>();
};

}  // namespace adapt
}  // namespace zq::registry
