#include "gff/row_fields.hpp"

#include <charconv>
#include <cstring>

#include "util/debug_form.hpp"

namespace tessaly::gff::detail {

bool RowFields::valid_utf8() const {
    // Nearly every row is ASCII: test 8 bytes at a time before the full check.
    const char* p = text_.data();
    std::size_t n = text_.size();
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
    if ((high & 0x8080808080808080ULL) == 0) return true;
    return util::is_valid_utf8(text_);
}

std::optional<std::uint64_t> parse_position(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace tessaly::gff::detail
