#pragma once
// Printed forms of floating-point numbers, in one place.

#include <concepts>
#include <string>

#include <fmt/format.h>

namespace tessaly::util {

// Shortest text that reads back to the same value, always with a fractional
// part ("1.0"), in exponent form ("1e-5", "1.5e16") when the value is not
// zero and below 1e-4 in magnitude or at least 1e16. "NaN", "inf", "-inf".
std::string debug_float(double value);
std::string debug_float(float value);

// Shortest text that reads back to the same value, without exponent and
// without a fractional part when there is none ("1", "0.93").
std::string display_float(double value);
std::string display_float(float value);

// Fixed notation with `digits` after the decimal point; "NaN", "inf", "-inf"
// for the special values.
std::string fixed_float(double value, int digits);

// The C "%g" conversion with `precision` significant digits.
std::string g_float(double value, int precision = 6);
// The same, appended to `out`: for writers that build many numbers into one
// line without a text of their own for each.
void append_g_float(std::string& out, double value, int precision = 6);

// Appends an integer in decimal, without a temporary string: for output
// files of millions of lines.
template <std::integral I>
void append_decimal(std::string& out, I value) {
    const fmt::format_int digits(value);
    out.append(digits.data(), digits.size());
}

}  // namespace tessaly::util
