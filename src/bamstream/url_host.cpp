/*
 * Parses the host part of a URL into its serialised form. A bracketed host is read as IPv6 and
 * printed in compressed lower-case hex. For a non-special scheme, the host is percent-encoded and
 * rejected if it contains a forbidden character. For a special scheme, it is percent-decoded,
 * lower-cased, limited to ASCII and checked for forbidden characters. If its last label is a
 * number, the whole host must parse as IPv4 and is printed in dotted decimal. The helpers split on
 * dots and read each number in decimal, octal or hex.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "bamstream/url_text.hpp"

namespace tessaly::bamstream::url_detail {

namespace {

bool forbidden_host_char(char c) {
    switch (c) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool forbidden_domain_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Because '%' is checked after decoding, "%2525" decodes to "%25" and is rejected.
    return forbidden_host_char(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

// One part of an IPv4 address in decimal, octal ("0" prefix) or hex ("0x").
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    // A bare prefix counts as zero: "0x" gives 0, and "00" reads as octal "0".
    if (s.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : s) {
        int digit = 0;
        if (radix == 16 && is_hex(c))
            digit = hex_value(c);
        else if (radix == 10 && is_digit(c))
            digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7')
            digit = c - '0';
        else
            return std::nullopt;
        value = value * radix + digit;
        // The cap lies above every limit `parse_ipv4` allows, so oversized values are still
        // rejected while the multiplication cannot overflow.
        if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // saturate: already too large
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = s.find('.', start);
        // Empty parts are kept: "a..b" splits into "a", "", "b", and "a." into "a", "".
        parts.push_back(s.substr(start, dot == std::string_view::npos ? s.npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    // One trailing dot is ignored, so "1.2.3.4." still ends in a number.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const auto last = parts.back();
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_digit(c);
        if (digits) return true;
    }
    // Hex and octal forms count too: "x.0x1f" ends in a number, while "example.com" does not.
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
    auto parts = split_dots(domain);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // The last number fills the bytes that are left: with 1 part the limit is 2^32, with 2 it is
    // 2^24, and with 4 it is 2^8.
    const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    // For example, "127.1" gives (127 << 24) + 1, which prints as 127.0.0.1.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (!out.empty()) out += '.';
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

std::optional<std::string> parse_ipv6(std::string_view in) {
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
    // A leading colon must be "::", which leaves piece 0 zero.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < in.size()) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            // A second "::" is rejected.
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        // Each piece takes at most four hex digits.
        while (length < 4 && p < in.size() && is_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            // A '.' shows that these digits begin an embedded IPv4 address, so they are read again
            // as decimal. At least two pieces must remain for it.
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < in.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    const int number = at(p) - '0';
                    // A decimal part with a leading zero, such as "01", is rejected.
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                // Each piece takes two of the four octets.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single trailing colon is rejected.
            if (p >= in.size()) return std::nullopt;
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        // The pieces after the "::" move to the end. For example, "1::2" parses to [1,0,2], and
        // the 2 is swapped into piece 7, giving [1,0,0,0,0,0,0,2].
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without "::", all eight pieces must be present.
        return std::nullopt;
    }
    // Serialise: the first longest run of two or more zero pieces becomes "::".
    int best = -1, best_len = 1;
    // Starting `best_len` at 1 ignores single zero pieces, and the strict '>' keeps the first of
    // equally long runs.
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            // After a piece that is already followed by ':', one more ':' completes "::". For
            // example, [1,0,0,0,0,0,0,2] prints as "[1::2]".
            out += i == 0 ? "::" : ":";
            i += best_len - 1;
            continue;
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string hex;
        unsigned v = address[i];
        // Each piece is printed in lower-case hex without leading zeros.
        do {
            hex.insert(hex.begin(), digits[v & 0xF]);
            v >>= 4;
        } while (v);
        out += hex;
        if (i != 7) out += ':';
    }
    return out + "]";
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
        // A '[' without a closing ']' is rejected.
        if (input.back() != ']') return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (!special) {
        std::string out;
        for (char c : input) {
            if (forbidden_host_char(c)) return std::nullopt;
            percent_encode(out, c, EncodeSet::C0);
        }
        return out;
    }
    // For special schemes, percent escapes are decoded before the characters are checked.
    std::string domain = percent_decode(input);
    for (char& c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;  // would need IDNA
        if (forbidden_domain_char(c)) return std::nullopt;
        c = lower(c);
    }
    if (domain.empty()) return std::nullopt;
    // A domain that ends in a number but is not a valid IPv4 address, such as "example.1", gives
    // no host, so the text is not a URL.
    if (ends_in_a_number(domain)) return parse_ipv4(domain);
    return domain;
}

}  // namespace tessaly::bamstream::url_detail
