/*
 * Splits a SAM header text at line feeds and each line at tabs. The record type comes from the
 * first field, and at most one tag comes from each later field.
 */
#include "bamstream/header_lines.hpp"

namespace tessaly::bamstream {
namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(char c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }
bool is_letter_or_digit(char c) { return is_letter(c) || (c >= '0' && c <= '9'); }
bool is_printable(char c) { return c >= ' ' && c <= '~'; }

// Empty pieces are dropped, so "a\t\tb" gives "a" and "b", and leading or trailing separators add
// nothing.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const auto at = text.find(separator);
        const auto piece = text.substr(0, at);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string_view::npos) break;
        text.remove_prefix(at + 1);
    }
    return pieces;
}

// The "@" may sit anywhere in the field: "x@SQ" gives "SQ", while "@sq" gives an empty type.
std::string record_type(std::string_view field) {
    for (std::size_t i = 0; i + 2 < field.size(); ++i) {
        if (field[i] == '@' && is_upper(field[i + 1]) && is_upper(field[i + 2])) {
            return std::string(field.substr(i + 1, 2));
        }
    }
    return {};
}

// Only the first tag in a field is taken. "1SN:chr1\r" gives tag "SN" with value "chr1", since the
// scan skips "1" and the value stops at the carriage return.
void add_tag(std::string_view field, HeaderLine& line) {
    for (std::size_t i = 0; i + 2 < field.size(); ++i) {
        if (is_letter(field[i]) && is_letter_or_digit(field[i + 1]) && field[i + 2] == ':') {
            std::size_t end = i + 3;
            while (end < field.size() && is_printable(field[end])) ++end;
            line.tags.emplace_back(std::string(field.substr(i, 2)), std::string(field.substr(i + 3, end - i - 3)));
            return;
        }
    }
}

}  // namespace

std::vector<HeaderLine> parse_header_lines(std::string_view text) {
    std::vector<HeaderLine> lines;
    for (auto text_line : split(text, '\n')) {
        const auto fields = split(text_line, '\t');
        // A line made only of tabs has no fields and is skipped. A line whose first field has no
        // type is still kept.
        if (fields.empty()) continue;
        HeaderLine line{record_type(fields[0]), {}};
        for (std::size_t i = 1; i < fields.size(); ++i) add_tag(fields[i], line);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tessaly::bamstream
