/*
 * Checks a row's fields as UTF-8 and reads position columns as unsigned 64-bit numbers, in decimal
 * or in hexadecimal after a lowercase "0x".
 */
#include "gff/row_fields.hpp"

#include <charconv>

#include "util/debug_form.hpp"

namespace tessaly::gff::detail {

bool RowFields::valid_utf8() const { return util::is_valid_utf8(text_); }

std::optional<std::uint64_t> parse_position(std::string_view text) {
    int base = 10;
    // "0x" alone has size 2 and stays decimal, so it fails at the trailing x.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        text.remove_prefix(2);
        base = 16;
    }
    // Signs are refused outright, so "-5", "+5" and "0x-5" give nothing.
    if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace tessaly::gff::detail
