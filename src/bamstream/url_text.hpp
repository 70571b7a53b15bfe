#pragma once
// The characters of URLs: classes, percent-encoding, the special schemes and
// the path segments that the URL parser treats apart. Internal to the reading
// of input names (the URL parser, input_source, cram_references).

#include <optional>
#include <string>
#include <string_view>

namespace tessaly::bamstream::url_detail {

[[nodiscard]] inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
[[nodiscard]] inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] inline bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
[[nodiscard]] inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
[[nodiscard]] inline int hex_value(char c) { return is_digit(c) ? c - '0' : lower(c) - 'a' + 10; }

// `text` without the C0 controls and spaces before it, which a URL ignores.
[[nodiscard]] inline std::string_view without_leading_controls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    return text;
}

// `text` without the C0 controls and spaces around it, which a URL ignores.
[[nodiscard]] inline std::string_view without_surrounding_controls(std::string_view text) {
    text = without_leading_controls(text);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

// Which characters a part of a URL percent-encodes.
enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

// Appends `c`, percent-encoded when `set` holds it.
void percent_encode(std::string& out, char c, EncodeSet set);
// `text` with every valid "%XX" turned into its byte.
[[nodiscard]] std::string percent_decode(std::string_view text);

// http, https, ws, wss, ftp and file.
[[nodiscard]] bool is_special(std::string_view scheme);
[[nodiscard]] std::optional<int> default_port(std::string_view scheme);

// A letter and ":" (or "|", unless only the normalised form counts).
[[nodiscard]] bool is_windows_drive_letter(std::string_view s, bool normalized_only = false);
// ".", "%2e": a segment that stands for the segment itself.
[[nodiscard]] bool is_single_dot(std::string_view s);
// "..", ".%2e", ...: a segment that stands for the parent.
[[nodiscard]] bool is_double_dot(std::string_view s);

// The serialised host of `input`: an IPv6 address in brackets, an IPv4
// address, a domain (special schemes) or an opaque host; nothing when it is
// not a valid host.
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, bool special);

}  // namespace tessaly::bamstream::url_detail
