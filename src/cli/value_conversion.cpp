/*
 * Converts one command-line value's text to an integer, floating-point, string or path field, and
 * on failure returns false with a reason instead of throwing. Numbers go through std::from_chars
 * after without_plus drops a leading plus. The 32-bit overload reads 64 bits first and checks the
 * range afterwards. Floating-point text that from_chars reports as out of range is read again with
 * strtod or strtof, so it still yields a value. Strings must be valid UTF-8, and paths must not be
 * empty.
 */
#include "cli/value_conversion.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "util/debug_form.hpp"

namespace tessaly::cli {

namespace {

// A leading "+" is accepted before a digit or a point; std::from_chars does not take it.
std::string_view without_plus(std::string_view text) {
    // The plus is dropped only when something follows it that is not another sign. So "+-5" and
    // "++5" keep it and from_chars refuses them, and a lone "+" also stays and fails as a syntax
    // error.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
        text.remove_prefix(1);
    }
    return text;
}

template <class Integer>
bool parse_integer(std::string_view text, Integer& out, std::string& reason) {
    if (text.empty()) {
        reason = "expected a decimal integer, found nothing";
        return false;
    }
    const std::string_view digits = without_plus(text);
    // from_chars would refuse "-1" for an unsigned type anyway; this check only gives the clearer
    // reason, and it also refuses "-0".
    if (std::is_unsigned_v<Integer> && digits.starts_with('-')) {
        reason = "expected a non-negative decimal integer";
        return false;
    }
    Integer value{};
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 10);
    // Overflow is checked before leftover bytes, so "99999999999999999999x" gets the range reason
    // rather than the syntax one.
    if (ec == std::errc::result_out_of_range) {
        reason = fmt::format("the number lies outside {}..{}", std::numeric_limits<Integer>::min(),
                             std::numeric_limits<Integer>::max());
        return false;
    }
    // Trailing bytes such as "12abc" or "12 " leave `end` short of the text's end, so the value is
    // refused rather than cut short.
    if (ec != std::errc{} || end != digits.data() + digits.size()) {
        reason = "expected a decimal integer";
        return false;
    }
    // `out` is written only on success; a failed parse leaves the caller's value as it was.
    out = value;
    return true;
}

// strtod/strtof read the same syntax as from_chars but round overflow to
// infinity and underflow towards zero, which is what a typed value means.
double parse_out_of_range(const std::string& text, double) { return std::strtod(text.c_str(), nullptr); }
// The unnamed second parameter only picks the double or float overload by its type; its value is
// never read.
float parse_out_of_range(const std::string& text, float) { return std::strtof(text.c_str(), nullptr); }

template <class Float>
bool parse_float(std::string_view text, Float& out, std::string& reason) {
    // An empty text is not refused here but below, together with the other syntax errors, so it
    // gets the same reason.
    const std::string_view number = without_plus(text);
    Float value{};
    const auto [end, ec] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    // result_out_of_range still means the text matched the syntax in full, so only other errors
    // and leftover bytes are refused.
    if (number.empty() || end != number.data() + number.size() ||
        (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
        reason = "expected a decimal number";
        return false;
    }
    // For example, "1e400" for a double overflows in from_chars, and strtod turns it into
    // infinity; "1e-400" becomes zero.
    out = ec == std::errc::result_out_of_range ? parse_out_of_range(std::string(number), Float{}) : value;
    return true;
}

}  // namespace

bool parse_value(std::string_view text, std::uint64_t& out, std::string& reason) {
    return parse_integer(text, out, reason);
}

bool parse_value(std::string_view text, std::int64_t& out, std::string& reason) {
    return parse_integer(text, out, reason);
}

bool parse_value(std::string_view text, std::int32_t& out, std::string& reason) {
    // Text that fits 64 bits but not 32, such as "3000000000", fails the check below. Text past 64
    // bits fails inside parse_integer and reports the 64-bit bounds instead.
    std::int64_t wide = 0;
    if (!parse_integer(text, wide, reason)) return false;
    constexpr auto low = std::numeric_limits<std::int32_t>::min();
    constexpr auto high = std::numeric_limits<std::int32_t>::max();
    if (wide < low || wide > high) {
        reason = fmt::format("the number lies outside {}..{}", low, high);
        return false;
    }
    out = static_cast<std::int32_t>(wide);
    return true;
}

bool parse_value(std::string_view text, double& out, std::string& reason) { return parse_float(text, out, reason); }

bool parse_value(std::string_view text, float& out, std::string& reason) { return parse_float(text, out, reason); }

bool parse_value(std::string_view text, std::string& out, std::string& reason) {
    // Only UTF-8 validity is checked, so an empty text is accepted here, unlike for a path.
    if (!util::is_valid_utf8(text)) {
        reason = "the value is not valid UTF-8";
        return false;
    }
    out = text;
    return true;
}

bool parse_value(std::string_view text, std::filesystem::path& out, std::string& reason) {
    if (text.empty()) {
        reason = "an empty path names no file";
        return false;
    }
    // The bytes are passed on as given; nothing checks that such a file exists.
    out = std::filesystem::path(std::string(text));
    return true;
}

}  // namespace tessaly::cli
