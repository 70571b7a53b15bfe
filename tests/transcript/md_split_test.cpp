#include "transcript/md_split.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transcript/cigar.hpp"

namespace tessaly::transcript {
namespace {

std::vector<CigarOp> ops_of(const char* cigar) { return std::get<std::vector<CigarOp>>(parse_cigar(cigar)); }

TEST(SplitMatchesByMd, TurnsMatchOperationsIntoMatchAndMismatchRuns) {
    struct Case {
        const char* cigar;
        const char* md;
        std::optional<std::string> expected;  // nothing: the MD text does not fit
    };
    const Case cases[] = {
        {"50M", "50", "50="},
        {"5S20M3S", "6A0C12", "5S6=2X12=3S"},
        {"10M1I5M2D3M", "7G7^AC3", "7=1X2=1I5=2D3="},
        // introns, clips and insertions take no MD bases
        {"3H4M100N4M", "2T5", "3H2=1X1=100N4="},
        // an MD run that goes on over an intron
        {"4M100N4M", "8", "4=100N4="},
        // two deletions written under one "^"
        {"2M1D1D2M", "2^AC2", "2=1D1D2="},
        // lower-case bases and a final 0
        {"3M", "0a0c0g0", "3X"},
        // "=" and "X" operations take their bases but stay as they are
        {"2=2M2X", "2A1T0G0", "2=1X1=2X"},
        {"", "", ""},
        {"", "0", ""},
        {"10M", "9", std::nullopt},         // too few bases
        {"10M", "11", std::nullopt},        // too many
        {"10M", "5^A5", std::nullopt},      // a deletion inside an "M"
        {"5M1D5M", "10", std::nullopt},     // a deletion MD does not show
        {"5M2D5M", "5^A5", std::nullopt},   // a deletion shorter than the CIGAR's
        {"5M1D5M", "5^AC5", std::nullopt},  // deleted bases left over
        {"10M", "5x5!", std::nullopt},
        {"10M", "99999999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<CigarOp> out{{CigarKind::Pad, 9}};  // replaced, not appended to
        const bool fits = split_matches_by_md(ops_of(c.cigar), c.md, out);
        EXPECT_EQ(fits, c.expected.has_value()) << c.cigar << " " << c.md;
        if (fits && c.expected) {
            EXPECT_EQ(cigar_text(out), *c.expected) << c.cigar << " " << c.md;
        }
    }
}

}  // namespace
}  // namespace tessaly::transcript
