/*
 * Parses one SA-tag entry into a supplementary Segment: FieldCursor hands out the comma-separated
 * fields, numeric fields go through parse_decimal, and any failure ends the job through util::stop
 * with a message naming the field and its text. Because the cursor only moves forward, the fields
 * must be asked for in entry order: reference name, position, strand, CIGAR, mapping quality, edit
 * distance.
 */
#include "transcript/sa_entry.hpp"

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "transcript/cigar.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {

namespace {

constexpr std::size_t SA_FIELDS = 6;

enum class NumberError { Empty, InvalidDigit, TooLarge, TooSmall };

std::string_view describe(NumberError error) {
    switch (error) {
        case NumberError::Empty:
            return "empty";
        case NumberError::InvalidDigit:
            return "invalid digit";
        case NumberError::TooLarge:
            return "too large";
        case NumberError::TooSmall:
            return "too small";
    }
    // Reached only if `error` holds a value outside the enumerators.
    return "invalid";
}

// A decimal with an optional leading '+' (and '-' for signed types).
template <std::integral T>
std::variant<T, NumberError> parse_decimal(std::string_view text) {
    if (text.empty()) return NumberError::Empty;
    bool negative = false;
    if (text.front() == '+') {
        text.remove_prefix(1);
    } else if (text.front() == '-' && std::is_signed_v<T>) {
        negative = true;
    }
    // For a signed type the '-' stays in `text` for from_chars but is left out of the digit check;
    // a '-' for an unsigned type stays in `digits` and fails that check.
    const std::string_view digits = negative ? text.substr(1) : text;
    // A lone "+" or "-" ends here as an invalid digit.
    if (digits.empty()) return NumberError::InvalidDigit;
    for (char c : digits) {
        if (c < '0' || c > '9') return NumberError::InvalidDigit;
    }
    T value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow is reported by sign: "300" for uint8_t is too large, and a negative beyond the
    // int64 minimum is too small.
    if (ec == std::errc::result_out_of_range) return negative ? NumberError::TooSmall : NumberError::TooLarge;
    if (ec != std::errc{} || ptr != text.data() + text.size()) return NumberError::InvalidDigit;
    return value;
}

[[noreturn]] void stop_unparsable(std::string_view field, std::string_view text, std::string_view why) {
    util::stop(fmt::format("{}: SA {} \"{}\": {}", util::FAILED_RESULT, field, text, why));
}

template <std::integral T>
T number_field(std::string_view field, std::string_view text) {
    auto parsed = parse_decimal<T>(text);
    if (const auto* error = std::get_if<NumberError>(&parsed)) stop_unparsable(field, text, describe(*error));
    return std::get<T>(parsed);
}

// Hands out the ','-separated fields of an entry one at a time; asking for
// a field after the last one stops the job, naming the field.
class FieldCursor {
public:
    explicit FieldCursor(std::string_view entry) : entry_(entry) {}

    std::string_view next(std::string_view field) {
        // at_ passes the end only after a field that had no ',' after it: for "chr1,5" the second
        // call sets at_ to 7, past size 6, so a third call stops. An entry ending in ',' instead
        // yields one more empty field.
        if (at_ > entry_.size()) {
            util::stop(fmt::format("The SA entry {} has no {} field", util::debug_string(entry_), field));
        }
        const std::size_t comma = entry_.find(',', at_);
        const std::size_t stop = comma == std::string_view::npos ? entry_.size() : comma;
        const std::string_view text = entry_.substr(at_, stop - at_);
        at_ = stop + 1;  // past the end when no ',' follows
        return text;
    }

    // The next field, read as a number of type T.
    template <std::integral T>
    T next_number(std::string_view field) {
        return number_field<T>(field, next(field));
    }

private:
    std::string_view entry_;
    std::size_t at_ = 0;
};

}  // namespace

Segment parse_sa_entry(std::string_view entry) {
    FieldCursor fields(entry);
    Segment segment;
    segment.rname = fields.next("reference name");

    const std::string_view position_text = fields.next("position");
    const auto position = number_field<std::int64_t>("position", position_text);
    // The SA position is 1-based; rejecting the int64 minimum keeps `position - 1` from
    // overflowing.
    if (position == std::numeric_limits<std::int64_t>::min()) {
        stop_unparsable("position", position_text, describe(NumberError::TooSmall));
    }
    segment.pos = position - 1;
    // Any strand text other than "+", not only "-", is read as the reverse strand.
    segment.strand = fields.next("strand") == "+";

    auto cigar = parse_cigar(fields.next("CIGAR"));
    if (const auto* error = std::get_if<CigarError>(&cigar)) {
        // The CIGAR's own error message follows the failed-result prefix.
        util::stop(fmt::format("{}: {}", util::FAILED_RESULT, error->message));
    }
    segment.ops = std::move(std::get<std::vector<CigarOp>>(cigar));
    // A mapping quality above 255 stops the job as too large.
    segment.mapq = fields.next_number<std::uint8_t>("mapping quality");
    // The edit distance must be a number, but blocks count their own edits.
    (void)fields.next_number<std::int32_t>("edit distance");
    // Text after the sixth field is never asked for, so it is ignored.
    segment.supplementary = true;
    return segment;
}

}  // namespace tessaly::transcript
