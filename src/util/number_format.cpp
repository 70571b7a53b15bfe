/*
 * Turns floating-point values into text in three ways: debug_float and display_float take the
 * shortest round-trip digits from std::to_chars in scientific form, split them into sign, digit
 * string and decimal exponent, and lay those out in positional or exponent form; fixed_float goes
 * through fmt; g_float and append_g_float give the "%g" form through to_chars, with snprintf
 * behind it. The debug, display and fixed forms turn NaN and infinities into the same words
 * through one helper.
 */
#include "util/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

namespace tessaly::util {

namespace {

// The shortest round-trip digits of a finite, non-zero value and its
// decimal exponent: value = 0.d1d2d3... x 10^(exponent + 1), i.e. d1.d2d3 x 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading or trailing zeros
    int exponent = 0;
};

// No precision is passed, so to_chars gives the shortest digits that read back to the value:
// 0.00012345 prints as "1.2345e-04", which gives the digits "12345" and the exponent -4.
template <class F>
Decimal shortest_decimal(F value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view text(buf, end - buf);  // like "-1.2345e-05"
    Decimal d;
    if (!text.empty() && text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    auto e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') d.digits += c;
    }
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    // from_chars takes a leading '-' but not a '+', so the '+' is stepped over: "e+16" is read
    // from "16".
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), d.exponent);
    return d;
}

// Positional form of a decimal; `force_fraction` appends ".0" to integers.
std::string positional(const Decimal& d, bool force_fraction) {
    std::string out = d.negative ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    // Digits "12345" with exponent -4 give "0." and three zeros, then the digits: "0.00012345".
    if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
    } else if (d.exponent + 1 >= n) {
        out += d.digits;
        out.append(static_cast<std::size_t>(d.exponent + 1 - n), '0');
        if (force_fraction) out += ".0";
    } else {
        out += std::string_view(d.digits).substr(0, d.exponent + 1);
        out += '.';
        out += std::string_view(d.digits).substr(d.exponent + 1);
    }
    return out;
}

// Digits "15" with exponent 16 give "1.5e16"; std::to_string writes no '+' and no padding zeros,
// unlike to_chars.
std::string exponential(const Decimal& d) {
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out += std::string_view(d.digits).substr(1);
    }
    out += 'e';
    out += std::to_string(d.exponent);
    return out;
}

template <class F>
std::string special(F value) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-inf" : "inf";
}

template <class F>
std::string debug_impl(F value) {
    if (!std::isfinite(value)) return special(value);
    // Zero is settled here so that signbit can keep "-0.0" apart from "0.0".
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    Decimal d = shortest_decimal(value);
    const F magnitude = std::fabs(value);
    // For a double, exactly 1e-4 stays positional ("0.0001") and exactly 1e16 becomes "1e16".
    if (magnitude < F(1e-4) || magnitude >= F(1e16)) return exponential(d);
    return positional(d, true);
}

template <class F>
std::string display_impl(F value) {
    if (!std::isfinite(value)) return special(value);
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    // No exponent form here, so 1e20 prints as twenty-one digits and 1e-7 as "0.0000001".
    return positional(shortest_decimal(value), false);
}

}  // namespace

std::string debug_float(double value) { return debug_impl(value); }
std::string debug_float(float value) { return debug_impl(value); }
std::string display_float(double value) { return display_impl(value); }
std::string display_float(float value) { return display_impl(value); }

std::string fixed_float(double value, int digits) {
    if (!std::isfinite(value)) return special(value);
    return fmt::format("{:.{}f}", value, digits);
}

std::string g_float(double value, int precision) {
    std::string out;
    append_g_float(out, value, precision);
    return out;
}

void append_g_float(std::string& out, double value, int precision) {
    // to_chars prints as printf's "%g" in the C locale, without its parsing
    // of a format text: this runs for every number of the large side files.
    char buf[512];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision < 0 ? 6 : precision);
    if (ec == std::errc()) {
        out.append(buf, end);
        return;
    }
    // snprintf runs only when to_chars reports an error. It returns the length it would have
    // needed, so the append is clamped to what the buffer holds, and a negative return appends
    // nothing.
    const int n = std::snprintf(buf, sizeof buf, "%.*g", precision, value);
    out.append(buf, n > 0 ? std::min(static_cast<std::size_t>(n), sizeof buf - 1) : 0);
}

}  // namespace tessaly::util
