#pragma once
// Conversion of one command-line value to its field's type. Numbers are
// decimal only (no octal or hex prefixes, no surrounding spaces); a value out
// of the type's range is refused rather than wrapped or clamped.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaly::cli {

// Each returns false and sets `reason` when `text` does not convert.
[[nodiscard]] bool parse_value(std::string_view text, std::uint64_t& out, std::string& reason);
[[nodiscard]] bool parse_value(std::string_view text, std::int64_t& out, std::string& reason);
// Read as a 64-bit integer, then required to fit 32 bits.
[[nodiscard]] bool parse_value(std::string_view text, std::int32_t& out, std::string& reason);
// Decimal floating-point text with optional sign, fraction and exponent, or
// "inf"/"infinity"/"nan" in any letter case; rounded once to the type.
[[nodiscard]] bool parse_value(std::string_view text, double& out, std::string& reason);
[[nodiscard]] bool parse_value(std::string_view text, float& out, std::string& reason);
// Any valid UTF-8, kept as given.
[[nodiscard]] bool parse_value(std::string_view text, std::string& out, std::string& reason);
// Any bytes except none at all.
[[nodiscard]] bool parse_value(std::string_view text, std::filesystem::path& out, std::string& reason);

}  // namespace tessaly::cli
