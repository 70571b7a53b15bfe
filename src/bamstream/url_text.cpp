/*
 * Character tests and percent-encoding for the URL parser's states: in_set decides, per encode
 * set, which bytes percent_encode escapes, and the dot-segment and drive-letter tests let the path
 * state tell segments apart.
 */
#include "bamstream/url_text.hpp"

namespace tessaly::bamstream::url_detail {

namespace {

bool in_set(unsigned char c, EncodeSet set) {
    // Controls, DEL and every non-ASCII byte are escaped in every set; Query, Path and Userinfo
    // each add characters to the one before.
    if (c < 0x20 || c > 0x7E) return true;
    if (set == EncodeSet::C0) return false;
    if (set == EncodeSet::Fragment) return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    if (set == EncodeSet::Query) return query;
    if (set == EncodeSet::SpecialQuery) return query || c == '\'';
    const bool path = query || c == '?' || c == '`' || c == '{' || c == '}';
    if (set == EncodeSet::Path) return path;
    return path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|';
}

}  // namespace

void percent_encode(std::string& out, char c, EncodeSet set) {
    const auto byte = static_cast<unsigned char>(c);
    if (!in_set(byte, set)) {
        out += c;
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    // High nibble, then low: a space, 0x20, becomes "%20".
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
           scheme == "file";
}

std::optional<int> default_port(std::string_view scheme) {
    // file is special but has no default port.
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_windows_drive_letter(std::string_view s, bool normalized_only) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

bool is_single_dot(std::string_view s) { return s == "." || s == "%2e" || s == "%2E"; }

bool is_double_dot(std::string_view s) {
    if (s == "..") return true;
    // One dot and one encoded dot, in either order: ".%2e" leaves "%2e" after its first character,
    // and "%2E." leaves "%2E" before its last.
    if (s.size() == 4 && (s[0] == '.' || s[3] == '.')) {
        const auto rest = s[0] == '.' ? s.substr(1) : s.substr(0, 3);
        return rest == "%2e" || rest == "%2E";
    }
    return s == "%2e%2e" || s == "%2e%2E" || s == "%2E%2e" || s == "%2E%2E";
}

}  // namespace tessaly::bamstream::url_detail
