/*
 * Checks how floating-point values become text. debug_float gives the shortest digits, a ".0" on
 * whole numbers, and exponent form below 1e-4 and from 1e16 up. display_float drops the fraction
 * on whole numbers and writes small values out in full. fixed_float and g_float give fixed and %g
 * forms, and append_g_float adds the %g form to existing text.
 */
#include "util/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tessaly::util {
namespace {

// The cases bracket both switches to exponent form: 0.0001 stays plain while 0.00001 becomes
// "1e-5", and 9999999999999998.0 stays plain while 1e16 becomes "1e16". Signed zero, infinities
// and NaN have their own spellings.
TEST(NumberFormat, DebugFormOfDoubles) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {1.0, "1.0"},
        {10.0, "10.0"},
        {0.93, "0.93"},
        {0.01, "0.01"},
        {0.0001, "0.0001"},
        {0.00001, "1e-5"},
        {1.5e-7, "1.5e-7"},
        {1e16, "1e16"},
        {1.25e17, "1.25e17"},
        {9999999999999998.0, "9999999999999998.0"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1000.0, "1000.0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
    };
    // The expected text tags each failure, naming the case.
    for (const auto& c : cases) EXPECT_EQ(debug_float(c.value), c.expected) << c.expected;
}

TEST(NumberFormat, FloatsUseTheirOwnShortestDigits) {
    EXPECT_EQ(debug_float(0.93f), "0.93");
    // Widening 0.93f to double keeps the float's exact value, and the shortest digits that
    // identify that double are many more than the float's own "0.93".
    EXPECT_EQ(debug_float(static_cast<double>(0.93f)), "0.9300000071525574");
    EXPECT_EQ(display_float(0.93f), "0.93");
}

TEST(NumberFormat, DisplayFormHasNoFractionForIntegers) {
    // The display form of whole numbers drops the ".0" that the debug form keeps.
    EXPECT_EQ(display_float(10.0), "10");
    EXPECT_EQ(display_float(1000.0), "1000");
    EXPECT_EQ(display_float(0.0), "0");
    EXPECT_EQ(display_float(0.01), "0.01");
    EXPECT_EQ(display_float(0.25), "0.25");
    // Here 1e-7 is written out with six zeros instead of the debug form's exponent.
    EXPECT_EQ(display_float(1e-7), "0.0000001");
}

TEST(NumberFormat, FixedAndGeneralForms) {
    EXPECT_EQ(fixed_float(12.5, 3), "12.500");
    EXPECT_EQ(fixed_float(std::nan(""), 3), "NaN");
    EXPECT_EQ(fixed_float(std::numeric_limits<double>::infinity(), 3), "inf");
    EXPECT_EQ(g_float(0.93), "0.93");
    // Without a precision, six significant digits are used, as with %g: 1234567 rounds to
    // 1.23457e+06.
    EXPECT_EQ(g_float(1234567.0), "1.23457e+06");
    EXPECT_EQ(g_float(60.0), "60");
}

TEST(NumberFormat, AppendedGeneralFormMatchesTheCConversion) {
    // The leading "x" shows that append keeps what the string held before.
    std::string out = "x";
    append_g_float(out, 0.93, 4);
    EXPECT_EQ(out, "x0.93");
    const struct {
        double value;
        int precision;
        const char* expected;
    } cases[] = {
        {static_cast<double>(0.93f), 4, "0.93"},
        {1.0, 4, "1"},
        {static_cast<double>(0.98765f), 4, "0.9876"},
        {static_cast<double>(0.00001f), 4, "1e-05"},
        {123456.0, 4, "1.235e+05"},
        {-0.0, 4, "-0"},
        {0.5, 0, "0.5"},
    };
    // Precision 0 acts as 1 under the C %g rule, so 0.5 prints as "0.5".
    for (const auto& c : cases) EXPECT_EQ(g_float(c.value, c.precision), c.expected) << c.expected;
    // every precision over a spread of magnitudes, against printf itself
    for (int precision = 0; precision <= 17; ++precision) {
        // The value starts near 1.2e-12 and is multiplied by 7.3 until it reaches 1e20, about 37
        // steps. Each value is tried with both signs, at every precision from 0 to 17.
        for (double value = 1.234567890123e-12; value < 1e20; value *= 7.3) {
            for (double v : {value, -value}) {
                char expected[128];
                // snprintf with "%.*g" is the reference; ASSERT stops at the first mismatch, so a
                // broken case is not reported hundreds of times.
                std::snprintf(expected, sizeof expected, "%.*g", precision, v);
                ASSERT_EQ(g_float(v, precision), expected) << precision << " " << expected;
            }
        }
    }
}

}  // namespace
}  // namespace tessaly::util
