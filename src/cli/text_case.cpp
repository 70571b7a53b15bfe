/*
 * Unicode-aware case conversion of UTF-8 text. convert first decodes the whole text into code
 * points, keeping each byte that is not valid UTF-8 as its own entry, and copies such bytes
 * unchanged. It then applies the one-to-many special mappings, the final-sigma rule when lowering,
 * and otherwise the one-to-one mapping of the C.UTF-8 locale before re-encoding. Without that
 * locale only ASCII letters change, and the special mappings can make the output longer than the
 * input.
 */
#include "cli/text_case.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tessaly::cli {

namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;  // 0 when the bytes at this place are not valid UTF-8
};

// Reads one UTF-8 sequence starting at byte i; i must be below s.size().
Decoded decode(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    // Lead bytes 110xxxxx, 1110xxxx and 11110xxx give lengths 2, 3 and 4; a continuation byte or a
    // byte from 0xF8 up as lead gives 0.
    std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    // A sequence cut off by the end of the text is invalid.
    if (length == 0 || i + length > s.size()) return {0, 0};
    // Keeps the payload bits of the lead byte: masks 0x1F, 0x0F and 0x07 for lengths 2 to 4; e.g.
    // bytes C3 A9 give (3 << 6) | 0x29 = 0xE9.
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        // Each following byte must have the form 10xxxxxx.
        if ((byte(i + k) & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The smallest value each length may encode; e.g. C0 80 decodes to 0, below 0x80, so this
    // overlong form is rejected.
    constexpr std::array<char32_t, 5> smallest = {0, 0, 0x80, 0x800, 0x10000};
    // Values past the Unicode range and UTF-16 surrogates are invalid too.
    if (cp < smallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, length};
}

// Writes the shortest UTF-8 form of cp; e.g. 0xE9 falls in the two-byte branch and gives C3 A9.
void encode(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Unconditional mappings to several characters, which the one-to-one tables lack.
struct SpecialCase {
    char32_t from;
    std::u32string_view to;
};
// Lowering has one such entry and uppering 23; each is looked up before the one-to-one mapping and
// emits its whole sequence.
constexpr std::array<SpecialCase, 1> SPECIAL_LOWER = {{{0x0130, U"i\u0307"}}};
constexpr std::array<SpecialCase, 23> SPECIAL_UPPER = {{
    {0x00DF, U"SS"},
    {0x0149, U"\u02BCN"},
    {0x01F0, U"J\u030C"},
    {0x0390, U"\u0399\u0308\u0301"},
    {0x03B0, U"\u03A5\u0308\u0301"},
    {0x0587, U"\u0535\u0552"},
    {0x1E96, U"H\u0331"},
    {0x1E97, U"T\u0308"},
    {0x1E98, U"W\u030A"},
    {0x1E99, U"Y\u030A"},
    {0x1E9A, U"A\u02BE"},
    {0xFB00, U"FF"},
    {0xFB01, U"FI"},
    {0xFB02, U"FL"},
    {0xFB03, U"FFI"},
    {0xFB04, U"FFL"},
    {0xFB05, U"ST"},
    {0xFB06, U"ST"},
    {0xFB13, U"\u0544\u0546"},
    {0xFB14, U"\u0544\u0535"},
    {0xFB15, U"\u0544\u053B"},
    {0xFB16, U"\u054E\u0546"},
    {0xFB17, U"\u0544\u053D"},
}};

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t FINAL_SIGMA = 0x03C2;

locale_t unicode_locale() {
    // Created once and never freed; null when the system lacks this locale, which switches every
    // caller to the ASCII fallback.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

enum class Direction { Lower, Upper };

char32_t map_one(char32_t cp, Direction direction) {
    if (const locale_t locale = unicode_locale()) {
        const auto wide = static_cast<wint_t>(cp);
        return static_cast<char32_t>(direction == Direction::Lower ? towlower_l(wide, locale)
                                                                   : towupper_l(wide, locale));
    }
    // ASCII upper and lower case differ by 32, e.g. 'A' (65) and 'a' (97).
    if (cp < 0x80) {
        if (direction == Direction::Lower && cp >= 'A' && cp <= 'Z') return cp + 32;
        if (direction == Direction::Upper && cp >= 'a' && cp <= 'z') return cp - 32;
    }
    return cp;
}

bool is_letter(char32_t cp) {
    const locale_t locale = unicode_locale();
    // Setting bit 32 folds an ASCII capital onto its small letter, e.g. 0x41 | 0x20 = 0x61, so one
    // range test covers both cases.
    return locale ? iswalpha_l(static_cast<wint_t>(cp), locale) != 0
                  : (cp < 0x80 && ((cp | 32) >= 'a' && (cp | 32) <= 'z'));
}

std::string convert(std::string_view text, Direction direction) {
    // The whole text is decoded first so that the sigma rule can look at both neighbours.
    std::vector<Decoded> chars;
    for (std::size_t i = 0; i < text.size();) {
        Decoded d = decode(text, i);
        chars.push_back(d);
        // An invalid byte advances by one, giving one entry for each invalid byte.
        i += d.length == 0 ? 1 : d.length;
    }
    std::string out;
    out.reserve(text.size());
    // Byte position in the text, kept in step with the entries so that an invalid entry copies its
    // own original byte.
    std::size_t offset = 0;
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const Decoded& d = chars[k];
        if (d.length == 0) {
            out += text[offset++];
            continue;
        }
        offset += d.length;
        // The table of the requested direction; an entry found there replaces the character
        // completely.
        const auto& special = direction == Direction::Lower ? std::span<const SpecialCase>(SPECIAL_LOWER)
                                                            : std::span<const SpecialCase>(SPECIAL_UPPER);
        if (auto it = std::find_if(special.begin(), special.end(),
                                   [&](const SpecialCase& s) { return s.from == d.code_point; });
            it != special.end()) {
            for (char32_t cp : it->to) encode(cp, out);
            continue;
        }
        // A capital sigma that ends a word becomes the final small sigma.
        if (direction == Direction::Lower && d.code_point == CAPITAL_SIGMA && k > 0 && chars[k - 1].length != 0 &&
            is_letter(chars[k - 1].code_point) &&
            (k + 1 == chars.size() || chars[k + 1].length == 0 || !is_letter(chars[k + 1].code_point))) {
            encode(FINAL_SIGMA, out);
            continue;
        }
        // Everything else goes through the one-to-one mapping, which leaves characters without a
        // case unchanged.
        encode(map_one(d.code_point, direction), out);
    }
    return out;
}

}  // namespace

// Both directions share convert and differ only in the direction passed.
std::string to_lower(std::string_view text) { return convert(text, Direction::Lower); }
std::string to_upper(std::string_view text) { return convert(text, Direction::Upper); }

}  // namespace tessaly::cli
