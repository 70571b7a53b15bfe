#pragma once
// The debug form of values, used by log records and messages:
//   texts   "a\"b"            lists   [1, 2]          maps  {k: v, ...}
//   options Some(3) / None    bools   true / false    records Name { a: 1, b: 2 }
//   floats  shortest round trip with a fraction (see number_format.hpp)
// Types of the program add their own `debug_append(std::string&, const T&)`
// overload next to the type, found by argument-dependent lookup.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "util/number_format.hpp"

namespace tessaly::util {

// Text in double quotes with backslash escapes.
void debug_append(std::string& out, std::string_view text);
inline void debug_append(std::string& out, const std::string& text) { debug_append(out, std::string_view(text)); }
inline void debug_append(std::string& out, const char* text) { debug_append(out, std::string_view(text)); }
// A path as its text; bytes that are not valid UTF-8 become U+FFFD.
void debug_append(std::string& out, const std::filesystem::path& path);

inline void debug_append(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void debug_append(std::string& out, double value) { out += debug_float(value); }
inline void debug_append(std::string& out, float value) { out += debug_float(value); }

template <std::integral I>
requires(!std::same_as<I, bool> && !std::same_as<I, char>) void debug_append(std::string& out, I value) {
    out += std::to_string(value);
}

template <class T>
void debug_append(std::string& out, const std::optional<T>& value);
template <class T>
void debug_append(std::string& out, const std::vector<T>& values);
template <class K, class V, class... Rest>
void debug_append(std::string& out, const std::map<K, V, Rest...>& values);
template <class K, class V, class... Rest>
void debug_append(std::string& out, const std::unordered_map<K, V, Rest...>& values);

// "None", or "Some(" what `append_value()` writes ")": the form of every
// holder of an optional value.
template <class AppendValue>
void debug_append_maybe(std::string& out, bool present, AppendValue append_value) {
    if (!present) {
        out += "None";
        return;
    }
    out += "Some(";
    append_value();
    out += ')';
}

template <class T>
void debug_append(std::string& out, const std::optional<T>& value) {
    debug_append_maybe(out, value.has_value(), [&] { debug_append(out, *value); });
}

// The items of any list: [1, 2].
template <class Range>
void debug_append_items(std::string& out, const Range& values) {
    out += '[';
    bool first = true;
    for (const auto& v : values) {
        if (!first) out += ", ";
        first = false;
        debug_append(out, v);
    }
    out += ']';
}

template <class T>
void debug_append(std::string& out, const std::vector<T>& values) {
    debug_append_items(out, values);
}

template <class Map>
void debug_append_map(std::string& out, const Map& values) {
    out += '{';
    bool first = true;
    for (const auto& [k, v] : values) {
        if (!first) out += ", ";
        first = false;
        debug_append(out, k);
        out += ": ";
        debug_append(out, v);
    }
    out += '}';
}

template <class K, class V, class... Rest>
void debug_append(std::string& out, const std::map<K, V, Rest...>& values) {
    debug_append_map(out, values);
}
template <class K, class V, class... Rest>
void debug_append(std::string& out, const std::unordered_map<K, V, Rest...>& values) {
    debug_append_map(out, values);
}

// The debug form of any value with a `debug_append` overload.
template <class T>
std::string debug_string(const T& value) {
    std::string out;
    debug_append(out, value);
    return out;
}

// Builds the debug form of a record: DebugRecord(out, "Name").field("a", a).field("b", b).finish();
class DebugRecord {
public:
    DebugRecord(std::string& out, std::string_view name) : out_(out) { out_ += name; }

    template <class T>
    DebugRecord& field(std::string_view name, const T& value) {
        out_ += first_ ? " { " : ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        debug_append(out_, value);
        return *this;
    }

    void finish() { out_ += first_ ? "" : " }"; }

private:
    std::string& out_;
    bool first_ = true;
};

// A path's plain display form: its bytes, with invalid UTF-8 replaced by U+FFFD.
std::string display_path(const std::filesystem::path& path);
// True when `bytes` is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace tessaly::util
