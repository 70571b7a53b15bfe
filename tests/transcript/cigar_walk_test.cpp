/*
 * Tests walk_cigar, which cuts a Segment's CIGAR into reference blocks (types::Interval) with read
 * coordinates, edit counts and identity. It returns Walked, or returns OutOfRange when the segment
 * would pass the largest 64-bit position. segment_of builds a chr1 Segment with mapq 60 from CIGAR
 * text, and Block holds the per-block fields that are compared. The cases trace forward and
 * reverse walks, dropping blocks that fall under a minimum read length, a StopError for M
 * operations, and refusal at the top of the position range.
 */
#include "transcript/cigar_walk.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transcript/cigar.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {
namespace {

// std::get throws if parse_cigar returns its error alternative, so only valid CIGAR text may be
// passed here.
Segment segment_of(const char* cigar, std::int64_t pos, bool strand, bool supplementary = false) {
    Segment s;
    s.rname = "chr1";
    s.ops = std::get<std::vector<CigarOp>>(parse_cigar(cigar));
    s.pos = pos;
    s.strand = strand;
    s.supplementary = supplementary;
    s.mapq = 60;
    return s;
}

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

// Expected values for one block; tid, strand, mapq and gid are the same for every block and are
// checked on their own.
struct Block {
    std::int64_t pos, end, qstart, qend;
    std::uint16_t nm;
    float identity;
};

TEST(WalkCigar, CutsBlocksWithReadCoordinatesAndEdits) {
    struct Case {
        const char* cigar;
        std::int64_t pos;
        bool strand;
        std::int32_t min_length;
        std::vector<Block> expected;
    };
    // First case at 100: the reference span is 10+3+1+4 = 18, so the block ends at 118. The read
    // axis skips the 5-base soft clip and covers 10+2+3+4 = 19 bases, giving qstart 5 and qend 24.
    // The edits are 2 inserted + 1 deleted + 4 mismatched = 7, so identity is 1 - 7/19. In
    // 2=10D2=, 10 edits over 4 read bases give 1 - 10/4 = -1.5.
    const Case cases[] = {
        {"5S10=2I3=1D4X", 100, true, 1, {{100, 118, 5, 24, 7, static_cast<float>(1.0 - 7.0 / 19.0)}}},
        // reversed walk 4X1D3=2I10=5S: the final clip changes nothing
        {"5S10=2I3=1D4X", 100, false, 1, {{100, 118, 0, 19, 7, static_cast<float>(1.0 - 7.0 / 19.0)}}},
        {"10=100N10=", 0, true, 1, {{0, 10, 0, 10, 0, 1.0f}, {110, 120, 10, 20, 0, 1.0f}}},
        // reversed: the walk starts at the right block; mirrored coordinates
        {"10=100N20=", 0, false, 1, {{110, 130, 0, 20, 0, 1.0f}, {0, 10, 20, 30, 0, 1.0f}}},
        {"2=10D2=", 0, true, 1, {{0, 14, 0, 4, 10, -1.5f}}},
        {"5D", 0, true, 1, {}},
        {"5D", 0, true, 0, {{0, 5, 0, 0, 5, 0.0f}}},
        {"10=70000I10=", 0, true, 1, {{0, 20, 0, 70020, 4464, static_cast<float>(1.0 - 4464.0 / 70020.0)}}},
        // a hard clip does not count on the read axis
        {"7H3S10=", 50, true, 1, {{50, 60, 3, 13, 0, 1.0f}}},
        // blocks shorter than the minimum on the read are dropped
        {"3=50N10=", 0, true, 5, {{53, 63, 3, 13, 0, 1.0f}}},
        // at the ends of the 64-bit range: the blocks just fit, and mirroring
        // a reverse walk adds no sum that leaves the range
        {"100S10=5N35=",
         MAX - 50,
         true,
         1,
         {{MAX - 50, MAX - 40, 100, 110, 0, 1.0f}, {MAX - 35, MAX, 110, 145, 0, 1.0f}}},
        {"100S10=5N35=", MAX - 50, false, 1, {{MAX - 35, MAX, 0, 35, 0, 1.0f}, {MAX - 50, MAX - 40, 35, 45, 0, 1.0f}}},
        {"10=5N35=", MIN, false, 1, {{MIN + 15, MIN + 50, 0, 35, 0, 1.0f}, {MIN, MIN + 10, 35, 45, 0, 1.0f}}},
        {"4000000000=4000000000N4000000000=",
         MIN,
         false,
         1,
         {{MIN + 8000000000, MIN + 12000000000, 0, 4000000000, 0, 1.0f},
          {MIN, MIN + 4000000000, 4000000000, 8000000000, 0, 1.0f}}},
    };
    for (const auto& c : cases) {
        std::vector<types::Interval> blocks;
        // The tid argument 4 shows up on every block. min_length drops blocks that are short on
        // the read: in 3=50N10= with a minimum of 5, the 3-base block goes, yet the kept block
        // still starts at qstart 3.
        ASSERT_EQ(walk_cigar(segment_of(c.cigar, c.pos, c.strand), 4, c.min_length, blocks), WalkResult::Walked);
        ASSERT_EQ(blocks.size(), c.expected.size()) << c.cigar;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const auto& b = blocks[i];
            const auto& e = c.expected[i];
            EXPECT_EQ(b.pos, e.pos) << c.cigar << " block " << i;
            EXPECT_EQ(b.end, e.end) << c.cigar << " block " << i;
            EXPECT_EQ(b.qstart, e.qstart) << c.cigar << " block " << i;
            EXPECT_EQ(b.qend, e.qend) << c.cigar << " block " << i;
            // nm is 16 bits, so the 70000 inserted bases in 10=70000I10= leave 70000 - 65536 =
            // 4464. The identity is computed from that wrapped count over 70020 read bases.
            EXPECT_EQ(b.nm, e.nm) << c.cigar << " block " << i;
            EXPECT_EQ(b.identity, e.identity) << c.cigar << " block " << i;
            EXPECT_EQ(b.tid, 4);
            EXPECT_EQ(b.strand, c.strand);
            EXPECT_EQ(b.mapq, 60);
            EXPECT_TRUE(b.gid.empty());
        }
    }
}

TEST(WalkCigar, RefusesMatchOperationsNamingTheWalkOrder) {
    // An SA entry's message gets a second line on preparing minimap2 output.
    const std::string sa_line =
        "\nminimap2 writes M in its SA tags even with --eqx: rebuild them with scripts/rewrite_sa_tags.py "
        "(README.md, \"Reads aligned with minimap2\" under \"Inputs\")";
    struct Case {
        bool strand;
        bool supplementary;
        std::string message_end;
    };
    // The message ends with the CIGAR in walk order, which is reversed on the minus strand:
    // 5S10M2I reads as 2I10M5S. Supplementary segments add the SA line after it.
    const Case cases[] = {
        {true, false, "5S10M2I"},
        {false, false, "2I10M5S"},
        {true, true, "5S10M2I" + sa_line},
        {false, true, "2I10M5S" + sa_line},
    };
    for (const auto& c : cases) {
        std::vector<types::Interval> blocks;
        try {
            (void)walk_cigar(segment_of("5S10M2I", 0, c.strand, c.supplementary), 0, 1, blocks);
            ADD_FAILURE() << "no stop";
        } catch (const util::StopError& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("Method assumes alignment CIGAR strings use seq match/mismatch (=/X) instead of "
                                  "alignment match (M). Cigar: ") +
                          c.message_end);
        }
    }
}

TEST(WalkCigar, RefusesSegmentsThatWouldEndPastTheLargestPosition) {
    struct Case {
        const char* cigar;
        std::int64_t pos;
    };
    // Each case ends one past the limit. 1= at MAX would end at MAX + 1, and 10=5N35= spans 50, so
    // starting at MAX - 49 ends at MAX + 1. The last case spans 2 × 4294967295 = 8589934590 bases.
    const Case cases[] = {
        {"100S50=", MAX - 1},  // an "SA" position of 2^63 - 1
        {"1=", MAX},
        {"10=5N35=", MAX - 49},
        {"1D", MAX},
        // lengths whose sum passes the largest position on their own
        {"4294967295=4294967295N", MAX - 8589934589},
    };
    for (const auto& c : cases) {
        for (const bool strand : {true, false}) {
            std::vector<types::Interval> blocks;
            EXPECT_EQ(walk_cigar(segment_of(c.cigar, c.pos, strand), 0, 1, blocks), WalkResult::OutOfRange)
                << c.cigar << " at " << c.pos;
            // A refused segment adds no blocks on either strand.
            EXPECT_TRUE(blocks.empty()) << c.cigar;
        }
    }
}

}  // namespace
}  // namespace tessaly::transcript
