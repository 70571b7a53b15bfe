/*
 * Converts between CIGAR operations and their text, printing each operation as a decimal length
 * followed by its letter. Parsing reads the text back into operations, allowing hard clips only at
 * either end and soft clips only at an end or with nothing but hard clips outside them. Failures
 * return a CigarError message instead of stopping.
 */
#include "transcript/cigar.hpp"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "util/number_format.hpp"

namespace tessaly::transcript {

namespace {

// A letter's index in this string is its CigarKind value, both for printing and for parsing, so
// the order must match the enum.
constexpr std::string_view CIGAR_LETTERS = "MIDNSHP=X";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only digits and 'H' remain: the trailing hard clips of a CIGAR.
bool only_hard_clips_follow(std::string_view rest) {
    // Digits are accepted so that a trailing "5H", length included, passes.
    for (char c : rest) {
        if (!is_digit(c) && c != 'H') return false;
    }
    return true;
}

CigarError error(std::string message) { return CigarError{std::move(message)}; }

}  // namespace

char cigar_letter(CigarKind kind) { return CIGAR_LETTERS[static_cast<std::size_t>(kind)]; }

void append_cigar_op(std::string& out, const CigarOp& op) {
    util::append_decimal(out, op.length);
    out += cigar_letter(op.kind);
}

std::string cigar_text(const std::vector<CigarOp>& ops) {
    std::string text;
    for (const auto& op : ops) append_cigar_op(text, op);
    return text;
}

CigarParseResult parse_cigar(std::string_view text) {
    std::vector<CigarOp> ops;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t digits_start = at;
        while (at < text.size() && is_digit(text[at])) ++at;
        const std::string_view digits = text.substr(digits_start, at - digits_start);
        // A letter with no length before it, as in "M" or "*", is rejected.
        if (digits.empty()) return error("Expected length before cigar operation [0-9]+[MIDNSHP=X]");

        std::uint32_t length = 0;
        // Lengths above 2^32 - 1 fail with result_out_of_range and are reported.
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
        if (ec != std::errc{} || ptr != digits.data() + digits.size()) {
            return error(fmt::format("Cannot read \"{}\" as an unsigned 32-bit cigar length", digits));
        }
        if (at == text.size()) {
            return error(
                fmt::format("Expected cigar operation [MIDNSHP=X] after length {} but the cigar ended", digits));
        }

        const char letter = text[at++];
        const std::size_t code = CIGAR_LETTERS.find(letter);
        if (code == std::string_view::npos) {
            // The unexpected character is shown as its byte value.
            return error(fmt::format("Expected cigar operation [MIDNSHP=X] but got [{}]",
                                     static_cast<unsigned>(static_cast<unsigned char>(letter))));
        }
        const auto kind = static_cast<CigarKind>(code);
        // first is true when no operation has been read yet; last is true when this letter ends
        // the text.
        const bool first = ops.empty();
        const bool last = at == text.size();
        if (kind == CigarKind::HardClip && !first && !last) {
            return error("Hard clipping ('H') is only valid at the start or end of a cigar.");
        }
        // A soft clip away from both ends passes when it follows a leading hard clip ("5H3S10=")
        // or only hard clips remain after it ("10=3S5H"); "10=3S10=" is rejected.
        if (kind == CigarKind::SoftClip && !first && !last && ops.back().kind != CigarKind::HardClip &&
            !only_hard_clips_follow(text.substr(at))) {
            return error(
                "Soft clips ('S') can only have hard clips ('H') between them and the end of the CIGAR string.");
        }
        ops.push_back(CigarOp{kind, length});
    }
    return ops;
}

}  // namespace tessaly::transcript
