#include "transcript/breakpoints.hpp"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/features.hpp"

#include "annotation/load.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {
namespace {

using types::AlignmentClass;
using types::WeightOrder;

using test::feature;

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

// G1 and G2 apart on chr1 +, G3 on chr1 - (over G1's range), G4 on chr2 +,
// G5 overlapping G1's exon on chr1 + (a gene with exons is represented by them).
const annotation::Annotation& test_annotation() {
    static const annotation::Annotation annotation = annotation::build_annotation({
        feature("chr1", true, 0, 9999, "G1:A", "gene"),
        feature("chr1", true, 990, 1009, "G1:A", "exon"),
        feature("chr1", true, 100000, 109999, "G2:B", "gene"),
        feature("chr1", true, 100000, 100499, "G2:B", "exon"),
        feature("chr1", false, 0, 9999, "G3:C", "gene"),
        feature("chr2", true, 0, 9999, "G4:D", "gene"),
        feature("chr1", true, 1000, 20000, "G5:E", "gene"),
    });
    return annotation;
}

types::Interval block(const char* rname, std::int32_t tid, bool strand, std::int64_t pos, std::int64_t end,
                      const char* gid, std::int64_t qstart, bool sa = false, std::uint8_t mapq = 60) {
    types::Interval b;
    b.rname = rname;
    b.tid = tid;
    b.pos = pos;
    b.end = end;
    b.qstart = qstart;
    b.qend = qstart + (end - pos);
    b.strand = strand;
    b.gid = gid;
    b.sa = sa;
    b.nm = 0;
    b.mapq = mapq;
    b.identity = 1.0f - static_cast<float>(mapq) / 1000.0f;
    return b;
}

Transcript transcript_of(std::vector<types::Interval> blocks) {
    Transcript t;
    t.name = "r1/ccs";
    t.intervals = std::move(blocks);
    return t;
}

const GeneCounts COUNTS{{"N/A", 0}, {"G1", 7}, {"G2", 3}, {"G3", 1}, {"G4", 1}, {"G5", 2}, {"novelexon4", 0}};

// The pairs of a read of `blocks`; checks on the way that `junction_count`
// counts as many, since the run sizes its memory by it.
std::vector<types::BreakpointPair> pairs_of(std::vector<types::Interval> blocks,
                                            std::int32_t max_readthrough = 100000) {
    cli::Settings settings;
    settings.max_readthrough = max_readthrough;
    const Transcript read = transcript_of(std::move(blocks));
    auto pairs = breakpoints(read, 5, test_annotation(), COUNTS, settings);
    EXPECT_EQ(junction_count(read), pairs.size());
    return pairs;
}

TEST(Breakpoints, ClassOfEachJunction) {
    struct Case {
        const char* what;
        std::vector<types::Interval> blocks;
        std::optional<AlignmentClass> expected;
    };
    const Case cases[] = {
        {"N/A on one side",
         {block("chr1", 0, true, 100, 200, "G1:A", 0), block("chr2", 1, true, 50, 80, "N/A", 100)},
         AlignmentClass::Unannotated},
        {"novel exon label",
         {block("chr1", 0, true, 100, 200, "novelexon4", 0), block("chr1", 0, true, 150000, 150100, "G2:B", 100)},
         AlignmentClass::Unannotated},
        {"same label, two references",
         {block("chr1", 0, true, 100, 200, "G1:A", 0), block("chr2", 1, true, 100, 200, "G1:A", 100)},
         AlignmentClass::Overlap},
        {"overlapping genes",
         {block("chr1", 0, true, 100, 200, "G1:A", 0), block("chr1", 0, true, 6000, 6100, "G5:E", 100)},
         AlignmentClass::Overlap},
        {"different references",
         {block("chr1", 0, true, 100, 200, "G1:A", 0), block("chr2", 1, true, 100, 200, "G4:D", 100)},
         std::nullopt},
        {"read-through 50 kb downstream",
         {block("chr1", 0, true, 50000, 50100, "G1:A", 0), block("chr1", 0, true, 100000, 100100, "G2:B", 100)},
         AlignmentClass::ReadThrough},
        {"b before a on '+'",
         {block("chr1", 0, true, 100000, 100100, "G2:B", 0), block("chr1", 0, true, 50000, 50100, "G1:A", 100)},
         std::nullopt},
        {"exactly max_readthrough",
         {block("chr1", 0, true, 0, 100, "G1:A", 0), block("chr1", 0, true, 100000, 100100, "G2:B", 100)},
         std::nullopt},
        {"'-' mirrored: b before a",
         {block("chr1", 0, false, 100000, 100100, "G2:B", 0), block("chr1", 0, false, 50000, 50100, "G1:A", 100)},
         AlignmentClass::ReadThrough},
        {"antisense 99,999 apart",
         {block("chr1", 0, true, 100001, 100100, "G2:B", 0), block("chr1", 0, false, 2, 100, "G3:C", 100)},
         AlignmentClass::SenseAntisense},
        {"antisense 100,000 apart",
         {block("chr1", 0, true, 100002, 100100, "G2:B", 0), block("chr1", 0, false, 2, 100, "G3:C", 100)},
         std::nullopt},
        // the distance between the ends of the 64-bit range wraps instead of overflowing
        {"last position, then first",
         {block("chr1", 0, true, MAX - 100, MAX, "G1:A", 0), block("chr1", 0, true, MIN, MIN + 100, "G2:B", 100)},
         AlignmentClass::ReadThrough},
        {"first position, then last",
         {block("chr1", 0, true, MIN, MIN + 100, "G1:A", 0), block("chr1", 0, true, MAX - 100, MAX, "G2:B", 100)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto pairs = pairs_of(c.blocks);
        ASSERT_EQ(pairs.size(), 1u) << c.what;
        EXPECT_EQ(pairs[0].readthrough, c.expected) << c.what;
    }
}

TEST(Breakpoints, PairsOnlyDiscordantNeighboursWithTheirEvidence) {
    EXPECT_TRUE(pairs_of({block("chr1", 0, true, 100, 200, "G1:A", 0)}).empty());
    EXPECT_TRUE(pairs_of({}).empty());
    // A, A, B: one pair between the second and the third block
    const auto pairs = pairs_of({block("chr1", 0, true, 100, 200, "G1:A", 0, false, 60),
                                 block("chr1", 0, true, 300, 400, "G1:A", 100, true, 50),
                                 block("chr1", 0, true, 150000, 150050, "G2:B", 200, true, 40)});
    ASSERT_EQ(pairs.size(), 1u);
    const auto& p = pairs[0];
    EXPECT_EQ(p.mapqs_before, (std::vector<std::uint8_t>{60, 50}));
    EXPECT_EQ(p.mapqs_after, (std::vector<std::uint8_t>{40}));
    EXPECT_EQ(p.identities_before, (std::vector<float>{0.94f, 0.95f}));
    EXPECT_EQ(p.sa, 3);
    // only the label differs: whole-label aligned lengths, 200 against 50
    EXPECT_EQ(p.weight_compare, WeightOrder::Greater);
    EXPECT_EQ(p.total_transcript_count, 10);  // G1 7 + G2 3, each id once
    EXPECT_EQ(p.source.transcript_id, 5u);
    EXPECT_EQ(p.sink.transcript_id, 5u);
    EXPECT_FALSE(p.reversed);
    EXPECT_EQ(p.source.pos, 400);
    EXPECT_EQ(p.sink.pos, 150000);
}

TEST(Breakpoints, SidePositionsAndFeatureBits) {
    // source '+' ending at 1000: exon G1 990..1009 lies in 990..1010
    // sink '-' 5000..5200 on chr1 '-': G3's gene covers 5190..5210, no exon
    const auto pairs =
        pairs_of({block("chr1", 0, true, 800, 1000, "G1:A", 0), block("chr1", 0, false, 5000, 5200, "G3:C", 200)});
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].source.pos, 1000);
    EXPECT_EQ(pairs[0].sink.pos, 5200);
    EXPECT_EQ(pairs[0].source.flag, 1 + 4 + 8);
    EXPECT_EQ(pairs[0].sink.flag, 1 + 4 + 16);
    // strand differs: run lengths compared (200 against 200)
    EXPECT_EQ(pairs[0].weight_compare, WeightOrder::Equal);

    // a '+' sink at 5000..5200 has pos 5000 but its window is 5190..5210;
    // a block on a reference without annotation gets no feature bits
    const auto plus =
        pairs_of({block("chrX", 2, true, 100, 300, "N/A", 0), block("chr1", 0, true, 100350, 100600, "G2:B", 200)});
    EXPECT_EQ(plus[0].sink.pos, 100350);
    EXPECT_EQ(plus[0].sink.flag, 1 + 2 + 16);  // window 100590..100610: gene, past the exon
    EXPECT_EQ(plus[0].source.flag, 1 + 2);
}

// A, B on chr1 '+', then C elsewhere: per label A 100, B 50, C 80; per run
// 150 (A and B) against 80. The second junction changes the gene and also the
// reference or strand, so its weights are the runs', which order the other
// way round from the labels'.
TEST(Breakpoints, WeightsAreTheLabelsOnlyWhenJustTheGeneDiffers) {
    struct Case {
        const char* what;
        types::Interval third;
    };
    const Case cases[] = {
        {"reference differs too", block("chr2", 1, true, 100, 180, "G4:D", 150)},
        {"strand differs too", block("chr1", 0, false, 5000, 5080, "G3:C", 150)},
    };
    for (const auto& c : cases) {
        const auto pairs = pairs_of({block("chr1", 0, true, 100, 200, "G1:A", 0),
                                     block("chr1", 0, true, 150000, 150050, "G2:B", 100), c.third});
        ASSERT_EQ(pairs.size(), 2u) << c.what;
        // only the label differs: A 100 against B 50 (the runs would be equal)
        EXPECT_EQ(pairs[0].weight_compare, WeightOrder::Greater) << c.what;
        // the runs, 150 against 80 (the labels B and C would give 50 against 80)
        EXPECT_EQ(pairs[1].weight_compare, WeightOrder::Greater) << c.what;
    }
}

TEST(Breakpoints, StopsOnBrokenInputGuarantees) {
    auto no_mapq = block("chr1", 0, true, 100, 200, "G1:A", 0);
    no_mapq.mapq.reset();
    EXPECT_THROW((void)pairs_of({no_mapq, block("chr2", 1, true, 1, 50, "G4:D", 100)}), util::StopError);
    EXPECT_THROW((void)pairs_of({block("chr1", 0, true, 1, 50, "G9:Z", 0), block("chr2", 1, true, 1, 50, "G4:D", 100)}),
                 util::StopError);
}

}  // namespace
}  // namespace tessaly::transcript
