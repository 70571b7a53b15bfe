/*
 * Tests parse_cigar, which turns CIGAR text into a list of CigarOp values or returns a CigarError
 * carrying a message. parsed_ops unwraps the success case so the tests can compare plain vectors.
 * The cases cover every operation letter, where clips may sit, and the exact wording of each
 * rejection.
 */
#include <gtest/gtest.h>

#include <variant>

#include "transcript/cigar.hpp"

namespace tessaly::transcript {
namespace {

using K = CigarKind;

// On an error this records a failure with the message and returns an empty vector, so the caller's
// comparison also reports a mismatch.
std::vector<CigarOp> parsed_ops(std::string_view text) {
    auto result = parse_cigar(text);
    if (const auto* error = std::get_if<CigarError>(&result)) {
        ADD_FAILURE() << text << ": " << error->message;
        return {};
    }
    return std::get<std::vector<CigarOp>>(result);
}

TEST(ParseCigar, ReadsEveryOperationLetter) {
    // The lengths run from 0 up to 4294967295, the largest unsigned 32-bit value, so the parser
    // must accept both ends of that range.
    const std::vector<CigarOp> expected = {{K::HardClip, 3}, {K::SoftClip, 2},  {K::SequenceMatch, 10},
                                           {K::Match, 1},    {K::Insertion, 2}, {K::Deletion, 4},
                                           {K::Skip, 100},   {K::Pad, 0},       {K::Mismatch, 4294967295u},
                                           {K::SoftClip, 5}, {K::HardClip, 7}};
    EXPECT_EQ(parsed_ops("3H2S10=1M2I4D100N0P4294967295X5S7H"), expected);
    EXPECT_EQ(parsed_ops(""), std::vector<CigarOp>{});
    // Leading zeros are allowed: 007= reads as a length of 7.
    EXPECT_EQ(parsed_ops("007="), (std::vector<CigarOp>{{K::SequenceMatch, 7}}));
}

TEST(ParseCigar, AcceptsClipsAtTheEnds) {
    // A clip counts as being at an end even when only clips surround it, as 5S5S and a lone 5H
    // show.
    for (std::string_view text : {"10H5S80=", "80=5S10H", "5S80=", "80=5S", "5S5S", "5H", "5S"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(std::holds_alternative<std::vector<CigarOp>>(parse_cigar(text)));
    }
}

TEST(ParseCigar, RejectsMalformedTextWithItsMessage) {
    const std::string_view no_length = "Expected length before cigar operation [0-9]+[MIDNSHP=X]";
    const std::string_view hard = "Hard clipping ('H') is only valid at the start or end of a cigar.";
    const std::string_view soft =
        "Soft clips ('S') can only have hard clips ('H') between them and the end of the CIGAR string.";
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // A bad letter is reported by its byte value in decimal. A NUL byte, passed in through an
    // explicit length of 3, prints as 0, and 0xff prints as 255, so the byte is read as unsigned.
    const Case cases[] = {
        {"*", no_length},
        {"M", no_length},
        {"10=M", no_length},
        {"-5=", no_length},
        {"10Z", "Expected cigar operation [MIDNSHP=X] but got [90]"},
        {"10m", "Expected cigar operation [MIDNSHP=X] but got [109]"},
        {std::string_view("10\0", 3), "Expected cigar operation [MIDNSHP=X] but got [0]"},
        {"10\xff", "Expected cigar operation [MIDNSHP=X] but got [255]"},
        {"5=10H5=", hard},
        {"5H5H5=", hard},
        {"80=5S1H2H", hard},
        {"5=5S5=", soft},
        {"5H5S5S5=", soft},
        {"4294967296=", "Cannot read \"4294967296\" as an unsigned 32-bit cigar length"},
        {"10=20", "Expected cigar operation [MIDNSHP=X] after length 20 but the cigar ended"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = parse_cigar(c.text);
        // ASSERT returns from the whole test on a success result, so std::get below never throws.
        ASSERT_TRUE(std::holds_alternative<CigarError>(result));
        EXPECT_EQ(std::get<CigarError>(result).message, c.message);
    }
}

}  // namespace
}  // namespace tessaly::transcript
