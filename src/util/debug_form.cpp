/*
 * Checks and repairs UTF-8 and writes texts and paths in their quoted debug form.
 * `utf8_sequence_length` is the one decoder: `is_valid_utf8` calls it after an ASCII shortcut, and
 * `lossy_utf8`, used by `display_path`, calls it to replace bad bytes.
 */
#include "util/debug_form.hpp"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace tessaly::util {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t len;
    std::uint32_t min;
    std::uint32_t cp;
    // The lead byte gives the length, the smallest code point that length may carry, and its
    // payload bits; a continuation byte or one from 0xF8 up as lead is invalid.
    if ((c & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and surrogates are rejected: C0 80 decodes to 0, below
    // the minimum 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = utf8_sequence_length(bytes, i);
        // Each bad byte gets its own U+FFFD and decoding resumes at the next byte: E2 82 at the
        // text's end gives two.
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    // Nearly every text is ASCII: test 8 bytes at a time before the full check.
    std::uint64_t high = 0;
    std::size_t n = 0;
    for (; n + 8 <= bytes.size(); n += 8) {
        std::uint64_t word;
        // memcpy reads 8 possibly unaligned bytes without breaking aliasing rules.
        std::memcpy(&word, bytes.data() + n, 8);
        high |= word;
    }
    for (; n < bytes.size(); ++n) high |= static_cast<unsigned char>(bytes[n]);
    // No byte has its top bit set, so the text is ASCII; an empty text also ends here.
    if ((high & 0x8080808080808080ULL) == 0) return true;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = utf8_sequence_length(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

void debug_append(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void debug_append(std::string& out, const std::filesystem::path& path) {
    debug_append(out, std::string_view(display_path(path)));
}

std::string display_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace tessaly::util
