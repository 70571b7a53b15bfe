#pragma once
// The arithmetic mean of alignment identities.

#include <cstdint>
#include <span>

namespace tessaly::util {

// Sum of the values widened to double, divided by their number; NaN for none.
[[nodiscard]] inline double mean(std::span<const float> values) {
    double sum = 0.0;
    std::int32_t count = 0;
    for (float v : values) {
        sum += static_cast<double>(v);
        ++count;
    }
    return sum / static_cast<double>(count);
}

}  // namespace tessaly::util
