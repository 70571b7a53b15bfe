#include "bamstream/url.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tessaly::bamstream {
namespace {

// ---------------------------------------------------------------- characters

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    return lower(c) - 'a' + 10;
}

enum class EncodeSet { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    if (set == EncodeSet::C0) return false;
    if (set == EncodeSet::Fragment) return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    const bool query = c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    if (set == EncodeSet::Query) return query;
    if (set == EncodeSet::SpecialQuery) return query || c == '\'';
    const bool path = query || c == '?' || c == '`' || c == '{' || c == '}';
    if (set == EncodeSet::Path) return path;
    return path || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
           (c >= '[' && c <= '^') || c == '|';
}

void percent_encode(std::string& out, char c, EncodeSet set) {
    const auto byte = static_cast<unsigned char>(c);
    if (!in_set(byte, set)) {
        out += c;
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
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
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

std::optional<int> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool forbidden_host_char(char c) {
    switch (c) {
        case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

bool forbidden_domain_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return forbidden_host_char(c) || byte < 0x20 || c == '%' || byte == 0x7F;
}

bool is_windows_drive_letter(std::string_view s, bool normalized_only = false) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || (!normalized_only && s[1] == '|'));
}

bool is_single_dot(std::string_view s) {
    return s == "." || s == "%2e" || s == "%2E";
}

bool is_double_dot(std::string_view s) {
    if (s == "..") return true;
    if (s.size() == 4 && (s[0] == '.' || s[3] == '.')) {
        const auto rest = s[0] == '.' ? s.substr(1) : s.substr(0, 3);
        return rest == "%2e" || rest == "%2E";
    }
    return s == "%2e%2e" || s == "%2e%2E" || s == "%2E%2e" || s == "%2E%2E";
}

// ---------------------------------------------------------------- hosts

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
    if (s.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : s) {
        int digit = 0;
        if (radix == 16 && is_hex(c)) digit = hex_value(c);
        else if (radix == 10 && is_digit(c)) digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        else return std::nullopt;
        value = value * radix + digit;
        if (value > 0xFFFFFFFFFFull) value = 0xFFFFFFFFFFull;  // saturate: already too large
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? s.npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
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
    const std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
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
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < in.size()) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < in.size() && is_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < in.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return std::nullopt;
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    const int number = at(p) - '0';
                    if (ipv4_piece == -1) ipv4_piece = number;
                    else if (ipv4_piece == 0) return std::nullopt;
                    else ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            if (p >= in.size()) return std::nullopt;
        } else if (p < in.size()) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    // Serialise: the first longest run of two or more zero pieces becomes "::".
    int best = -1, best_len = 1;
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
            out += i == 0 ? "::" : ":";
            i += best_len - 1;
            continue;
        }
        static constexpr char digits[] = "0123456789abcdef";
        std::string hex;
        unsigned v = address[i];
        do {
            hex.insert(hex.begin(), digits[v & 0xF]);
            v >>= 4;
        } while (v);
        out += hex;
        if (i != 7) out += ':';
    }
    return out + "]";
}

std::optional<std::string> parse_host(std::string_view input, bool special) {
    if (!input.empty() && input.front() == '[') {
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
    std::string domain = percent_decode(input);
    for (char& c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;  // would need IDNA
        if (forbidden_domain_char(c)) return std::nullopt;
        c = lower(c);
    }
    if (domain.empty()) return std::nullopt;
    if (ends_in_a_number(domain)) return parse_ipv4(domain);
    return domain;
}

// ---------------------------------------------------------------- the parser

struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    std::optional<int> port;
    std::vector<std::string> path;
    std::optional<std::string> opaque_path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    [[nodiscard]] bool special() const { return is_special(scheme); }

    void shorten_path() {
        if (scheme == "file" && path.size() == 1 && is_windows_drive_letter(path[0], true)) return;
        if (!path.empty()) path.pop_back();
    }

    [[nodiscard]] std::string serialise() const {
        std::string out = scheme + ":";
        if (host) {
            out += "//";
            if (!username.empty() || !password.empty()) {
                out += username;
                if (!password.empty()) {
                    out += ':';
                    out += password;
                }
                out += '@';
            }
            out += *host;
            if (port) {
                out += ':';
                out += std::to_string(*port);
            }
        }
        if (opaque_path) {
            out += *opaque_path;
        } else {
            if (!host && path.size() > 1 && path[0].empty()) out += "/.";
            for (const auto& segment : path) {
                out += '/';
                out += segment;
            }
        }
        if (query) {
            out += '?';
            out += *query;
        }
        if (fragment) {
            out += '#';
            out += *fragment;
        }
        return out;
    }
};

enum class State {
    SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, PathOrAuthority,
    Authority, Host, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment,
};

class Parser {
public:
    explicit Parser(std::string input) : in_(std::move(input)) {}

    std::optional<std::string> run() {
        State state = State::SchemeStart;
        std::string buffer;
        bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
        for (p_ = 0;; ++p_) {
            const char c = at(p_);
            const bool eof = p_ >= in_.size();
            const bool slash = c == '/' || (url_.special() && c == '\\');
            switch (state) {
                case State::SchemeStart:
                    if (eof || !is_alpha(c)) return std::nullopt;
                    buffer += lower(c);
                    state = State::Scheme;
                    break;
                case State::Scheme:
                    if (!eof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
                        buffer += lower(c);
                    } else if (c == ':' && !eof) {
                        url_.scheme = std::move(buffer);
                        buffer.clear();
                        if (url_.scheme == "file") {
                            state = State::File;
                        } else if (url_.special()) {
                            state = State::SpecialAuthoritySlashes;
                        } else if (at(p_ + 1) == '/' && p_ + 1 < in_.size()) {
                            state = State::PathOrAuthority;
                            ++p_;
                        } else {
                            url_.opaque_path = "";
                            state = State::OpaquePath;
                        }
                    } else {
                        return std::nullopt;  // no scheme, and there is no base URL
                    }
                    break;
                case State::SpecialAuthoritySlashes:
                    state = State::SpecialAuthorityIgnoreSlashes;
                    if (c == '/' && at(p_ + 1) == '/') ++p_;
                    else --p_;
                    break;
                case State::SpecialAuthorityIgnoreSlashes:
                    if (eof || (c != '/' && c != '\\')) {
                        state = State::Authority;
                        --p_;
                    }
                    break;
                case State::PathOrAuthority:
                    if (c == '/' && !eof) {
                        state = State::Authority;
                    } else {
                        state = State::Path;
                        --p_;
                    }
                    break;
                case State::Authority:
                    if (c == '@' && !eof) {
                        if (at_sign_seen) buffer.insert(0, "%40");
                        at_sign_seen = true;
                        for (char b : buffer) {
                            if (b == ':' && !password_token_seen) {
                                password_token_seen = true;
                                continue;
                            }
                            percent_encode(password_token_seen ? url_.password : url_.username, b,
                                           EncodeSet::Userinfo);
                        }
                        buffer.clear();
                    } else if (eof || slash || c == '?' || c == '#') {
                        if (at_sign_seen && buffer.empty()) return std::nullopt;
                        p_ -= buffer.size() + 1;
                        buffer.clear();
                        state = State::Host;
                    } else {
                        buffer += c;
                    }
                    break;
                case State::Host:
                    if (c == ':' && !eof && !inside_brackets) {
                        if (buffer.empty()) return std::nullopt;
                        if (!set_host(buffer)) return std::nullopt;
                        buffer.clear();
                        state = State::Port;
                    } else if (eof || slash || c == '?' || c == '#') {
                        --p_;
                        if (url_.special() && buffer.empty()) return std::nullopt;
                        if (!set_host(buffer)) return std::nullopt;
                        buffer.clear();
                        state = State::PathStart;
                    } else {
                        if (c == '[') inside_brackets = true;
                        if (c == ']') inside_brackets = false;
                        buffer += c;
                    }
                    break;
                case State::Port:
                    if (!eof && is_digit(c)) {
                        buffer += c;
                    } else if (eof || slash || c == '?' || c == '#') {
                        if (!buffer.empty()) {
                            long port = 0;
                            for (char d : buffer) {
                                port = port * 10 + (d - '0');
                                if (port > 65535) return std::nullopt;
                            }
                            if (default_port(url_.scheme) != static_cast<int>(port)) url_.port = port;
                            buffer.clear();
                        }
                        state = State::PathStart;
                        --p_;
                    } else {
                        return std::nullopt;
                    }
                    break;
                case State::File:
                    url_.host = "";
                    if (!eof && (c == '/' || c == '\\')) {
                        state = State::FileSlash;
                    } else {
                        state = State::Path;
                        --p_;
                    }
                    break;
                case State::FileSlash:
                    if (!eof && (c == '/' || c == '\\')) {
                        state = State::FileHost;
                    } else {
                        state = State::Path;
                        --p_;
                    }
                    break;
                case State::FileHost:
                    if (eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                        --p_;
                        if (is_windows_drive_letter(buffer)) {
                            state = State::Path;  // the path state goes on with the buffer
                        } else {
                            if (!buffer.empty()) {
                                if (!set_host(buffer)) return std::nullopt;
                                if (url_.host == "localhost") url_.host = "";
                            }
                            buffer.clear();
                            state = State::PathStart;
                        }
                    } else {
                        buffer += c;
                    }
                    break;
                case State::PathStart:
                    if (url_.special()) {
                        state = State::Path;
                        if (eof || (c != '/' && c != '\\')) --p_;
                    } else if (!eof && c == '?') {
                        url_.query = "";
                        state = State::Query;
                    } else if (!eof && c == '#') {
                        url_.fragment = "";
                        state = State::Fragment;
                    } else if (!eof) {
                        state = State::Path;
                        if (c != '/') --p_;
                    }
                    break;
                case State::Path:
                    if (eof || slash || c == '?' || c == '#') {
                        if (is_double_dot(buffer)) {
                            url_.shorten_path();
                            if (!slash) url_.path.emplace_back();
                        } else if (is_single_dot(buffer) && !slash) {
                            url_.path.emplace_back();
                        } else if (!is_single_dot(buffer)) {
                            if (url_.scheme == "file" && url_.path.empty() &&
                                is_windows_drive_letter(buffer)) {
                                buffer[1] = ':';
                            }
                            url_.path.push_back(buffer);
                        }
                        buffer.clear();
                        if (!eof && c == '?') {
                            url_.query = "";
                            state = State::Query;
                        } else if (!eof && c == '#') {
                            url_.fragment = "";
                            state = State::Fragment;
                        }
                    } else {
                        percent_encode(buffer, c, EncodeSet::Path);
                    }
                    break;
                case State::OpaquePath:
                    if (!eof && c == '?') {
                        url_.query = "";
                        state = State::Query;
                    } else if (!eof && c == '#') {
                        url_.fragment = "";
                        state = State::Fragment;
                    } else if (!eof) {
                        percent_encode(*url_.opaque_path, c, EncodeSet::C0);
                    }
                    break;
                case State::Query:
                    if (eof || c == '#') {
                        for (char b : buffer) {
                            percent_encode(*url_.query, b,
                                           url_.special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
                        }
                        buffer.clear();
                        if (!eof) {
                            url_.fragment = "";
                            state = State::Fragment;
                        }
                    } else {
                        buffer += c;
                    }
                    break;
                case State::Fragment:
                    if (!eof) percent_encode(*url_.fragment, c, EncodeSet::Fragment);
                    break;
            }
            if (p_ != static_cast<std::size_t>(-1) && p_ >= in_.size()) break;
        }
        return url_.serialise();
    }

private:
    [[nodiscard]] char at(std::size_t i) const { return i < in_.size() ? in_[i] : '\0'; }

    bool set_host(std::string_view text) {
        auto host = parse_host(text, url_.special());
        if (!host) return false;
        url_.host = std::move(*host);
        return true;
    }

    std::string in_;
    std::size_t p_ = 0;
    Url url_;
};

}  // namespace

std::optional<std::string> normalise_url(std::string_view input) {
    // Leading and trailing C0 controls and spaces go; tabs and line breaks
    // inside are ignored.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
    std::string cleaned;
    cleaned.reserve(input.size());
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
    }
    return Parser(std::move(cleaned)).run();
}

}  // namespace tessaly::bamstream
