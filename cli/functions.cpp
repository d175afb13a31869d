#include "cli/functions.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ZQ5082drive.h"
#include "cli/json.h"
#include "cli/quantities.h"
#include "drv/registry_table.h"
#include "drv/store_slots.def"

namespace zqcli {
namespace {

using zq::registry::Kind;
using zq::registry::ValueType;
using Handle = unsigned long;

std::vector<Function> build() {
    std::vector<Function> out;
    for (const zq::registry::Entry &e : zq::registry::table::kEntries) {
        const Role role = e.isQuery() ? Role::Query : e.type == ValueType::None ? Role::Exec : Role::Set;
        out.push_back(Function{e.name + std::strlen("ZQ5082_"), e.stem(), role, e.kind, e.type, e.handle, e.params, e.api});
    }
    return out;
}

bool integer(const std::string &text, double low, double high, double *out, std::string *error) {
    const Parsed p = parseQuantity(text, Quantity::Number);
    if (!p.value) {
        *error = p.error;
        return false;
    }
    if (*p.value != std::floor(*p.value) || *p.value < low || *p.value > high) {
        *error = "'" + text + "' is not a whole number from " + formatNumber(low) + " to " + formatNumber(high);
        return false;
    }
    *out = *p.value;
    return true;
}

template <typename T>
bool integerOf(const std::string &text, T *out, std::string *error) {
    double v = 0;
    if (!integer(text, static_cast<double>(std::numeric_limits<T>::min()), static_cast<double>(std::numeric_limits<T>::max()),
                 &v, error))
        return false;
    *out = static_cast<T>(v);
    return true;
}

template <typename T>
void numberResult(T value, Result *out) {
    out->number = static_cast<double>(value);
    out->text = std::is_floating_point<T>::value ? formatNumber(out->number) : std::to_string(value);
    out->json = std::is_floating_point<T>::value ? json::number(out->number) : std::to_string(value);
}

}  // namespace

const std::vector<Function> &functions() {
    static const std::vector<Function> table = build();
    return table;
}

const char *roleName(Role role) {
    switch (role) {
    case Role::Set: return "set";
    case Role::Query: return "query";
    case Role::Exec: return "action";
    }
    return "?";
}

const Function *findFunction(const std::string &given, Role role) {
    std::string name = given.rfind("ZQ5082_", 0) == 0 ? given.substr(7) : given;
    for (const Function &f : functions()) {
        if (f.role == role && (name == f.name || name == f.stem)) return &f;
    }
    return nullptr;
}

long invoke(const Function &f, Handle h, const std::vector<std::string> &values, Result *out, std::string *error) {
    error->clear();
    const std::size_t wanted = f.role != Role::Set ? 0 : f.type == ValueType::DoublePair ? 2 : 1;
    if (f.type == ValueType::Lists) {
        *error = std::string(f.name) + " takes three lists: use `zq5082 list load FILE.csv`";
        return 0;
    }
    if (values.size() != wanted) {
        *error = std::string(f.name) + " takes " + std::to_string(wanted) + " value" + (wanted == 1 ? "" : "s") + " " +
                 f.params;
        return 0;
    }
    auto api = [&](auto signature, auto... args) -> long {
        using Fn = decltype(signature);
        if (!f.handle) return reinterpret_cast<long(ZQ_STDCALL *)(decltype(args)...)>(f.api)(args...);
        return reinterpret_cast<Fn>(f.api)(h, args...);
    };
#define ZQ_SIG(...) static_cast<long(ZQ_STDCALL *)(Handle, __VA_ARGS__)>(nullptr)
    if (f.role == Role::Exec) return reinterpret_cast<long(ZQ_STDCALL *)(Handle)>(f.api)(h);
    if (f.role == Role::Set) {
        const std::string &v = values[0];
        switch (f.type) {
        case ValueType::Double: {
            const Parsed p = parseQuantity(v, Quantity::Number);
            if (!p.value) return *error = p.error, 0;
            return api(ZQ_SIG(double), *p.value);
        }
        case ValueType::DoublePair: {
            const Parsed a = parseQuantity(values[0], Quantity::Number);
            const Parsed b = parseQuantity(values[1], Quantity::Number);
            if (!a.value || !b.value) return *error = a.value ? b.error : a.error, 0;
            return api(ZQ_SIG(double, double), *a.value, *b.value);
        }
        case ValueType::Long: {
            long x = 0;
            if (!integerOf(v, &x, error)) return 0;
            return api(ZQ_SIG(long), x);
        }
        case ValueType::ULong: {
            unsigned long x = 0;
            if (!integerOf(v, &x, error)) return 0;
            return api(ZQ_SIG(unsigned long), x);
        }
        case ValueType::UShort: {
            unsigned short x = 0;
            if (!integerOf(v, &x, error)) return 0;
            return api(ZQ_SIG(unsigned short), x);
        }
        case ValueType::Short: {
            short x = 0;
            if (!integerOf(v, &x, error)) return 0;
            return api(ZQ_SIG(short), x);
        }
        case ValueType::Text: {
            std::vector<char> text(v.begin(), v.end());
            text.push_back('\0');
            return api(ZQ_SIG(char *), text.data());
        }
        default: *error = std::string(f.name) + " cannot be called from here"; return 0;
        }
    }
    switch (f.type) {
    case ValueType::Double: {
        double x = 0;
        const long r = api(ZQ_SIG(double *), &x);
        numberResult(x, out);
        return r;
    }
    case ValueType::Long: {
        long x = 0;
        const long r = api(ZQ_SIG(long *), &x);
        numberResult(x, out);
        return r;
    }
    case ValueType::ULong: {
        unsigned long x = 0;
        const long r = api(ZQ_SIG(unsigned long *), &x);
        numberResult(x, out);
        return r;
    }
    case ValueType::UShort: {
        unsigned short x = 0;
        const long r = api(ZQ_SIG(unsigned short *), &x);
        numberResult(x, out);
        return r;
    }
    case ValueType::Short: {
        short x = 0;
        const long r = api(ZQ_SIG(short *), &x);
        numberResult(x, out);
        return r;
    }
    case ValueType::Text: {
        // Text queries write at most a reply line: 1601 bytes.
        std::vector<char> text(4096, '\0');
        const long r = api(ZQ_SIG(char *), text.data());
        out->text = text.data();
        out->json = json::string(out->text);
        return r;
    }
    case ValueType::DoubleArray: {
        out->list.assign(ZQ5082_LIST_POINTS, 0.0);
        const long r = api(ZQ_SIG(double *), out->list.data());
        std::vector<std::string> items;
        for (double x : out->list) items.push_back(json::number(x));
        out->json = json::array(items);
        for (std::size_t i = 0; i < out->list.size(); ++i) out->text += (i ? "," : "") + formatNumber(out->list[i]);
        return r;
    }
    default: *error = std::string(f.name) + " cannot be called from here"; return 0;
    }
#undef ZQ_SIG
}

std::vector<Setting> settings() {
    std::vector<Setting> out;
    auto number = [&](const char *table, const char *slot, double value) {
        out.push_back(Setting{std::string(table) + "." + slot, false, value, ""});
    };
#define ZQ_TRIPLE(slot, ...) number("zq5082Number", #slot, static_cast<double>(zq5082Number.slot[0]));
#define ZQ_PLAIN(slot, ...) number("zq5082Number", #slot, static_cast<double>(zq5082Number.slot));
#define ZQ_SKIP(...)
    ZQ_NUMBER_SLOTS(ZQ_TRIPLE, ZQ_TRIPLE, ZQ_TRIPLE, ZQ_TRIPLE, ZQ_PLAIN, ZQ_SKIP)
#define ZQ_BOOL(slot, ...) number("zq5082Bool", #slot, zq5082Bool.slot);
    ZQ_BOOL_SLOTS(ZQ_BOOL, ZQ_BOOL)
#define ZQ_ENUM(slot, ...) number("zq5082Enum", #slot, zq5082Enum.slot);
    ZQ_ENUM_SLOTS(ZQ_ENUM, ZQ_ENUM)
#define ZQ_TEXT(field, ...)                                                                                     \
    out.push_back(Setting{std::string("zq5082Str.") + #field, true, 0,                                        \
                          std::string(zq5082Str.field, strnlen(zq5082Str.field, sizeof zq5082Str.field))});
    ZQ_STR_SLOTS(ZQ_TEXT)
#undef ZQ_TRIPLE
#undef ZQ_PLAIN
#undef ZQ_SKIP
#undef ZQ_BOOL
#undef ZQ_ENUM
#undef ZQ_TEXT
    return out;
}

}  // namespace zqcli
