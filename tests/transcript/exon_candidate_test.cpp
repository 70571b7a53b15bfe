/*
 * Tests how annotation hits are scored against a read block and ranked into exon candidates.
 * score_hit compares a node's closed range with the block's half-open range and gives
 * intersection, union and Jaccard. top_exon_candidates fills its output vector with ranked
 * candidates, leaving out gene rows and negative scores. format_candidates and candidates_text
 * print the candidates of each block. hits_of, top and ids_of wrap these calls so each test
 * compares candidate ids.
 */
#include <gtest/gtest.h>

#include "transcript/exon_candidate.hpp"
#include "transcript/gtf_fixture.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {
namespace {

using testing::node;

HitList hits_of(const std::vector<types::INode>& nodes) {
    HitList hits;
    for (const auto& n : nodes) hits.push_back(Hit::of(n));
    return hits;
}

std::vector<ExonCandidate> top(std::int32_t start, std::int32_t end, const std::vector<types::INode>& nodes) {
    // If the output were appended to, this default entry, whose node is null, would reach ids_of
    // and be dereferenced there.
    std::vector<ExonCandidate> out = {ExonCandidate{}};  // stale content is replaced
    top_exon_candidates(start, end, hits_of(nodes), out);
    return out;
}

std::vector<std::string> ids_of(const std::vector<ExonCandidate>& candidates) {
    std::vector<std::string> ids;
    for (const auto& c : candidates) ids.emplace_back(c.node->metadata.id);
    return ids;
}

TEST(ScoreHit, UsesClosedLastAgainstExclusiveEnd) {
    struct Case {
        std::int32_t first, last, isz, usz;
        float jaccard;
    };
    // Each case fits isz = min(last, end) - max(first, start) and usz = max(last, end) -
    // min(first, start) against the block [100, 200). For 150..300 that is 200 - 150 = 50 and 300
    // - 100 = 200.
    const Case cases[] = {
        {150, 300, 50, 200, 0.25f},      // overlaps the block's right part
        {50, 100, 0, 150, 0.0f},         // ends on the block's first position
        {199, 250, 1, 150, 1.0f / 150},  // starts on the block's last position
        {300, 400, -100, 300, -100.0f / 300},
        {100, 200, 100, 100, 1.0f},  // a synthetic hit of the block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const OverlapScore s = score_hit(Hit::of(node(c.first, c.last, "x")), 100, 200);
        EXPECT_EQ(s.isz, c.isz);
        EXPECT_EQ(s.usz, c.usz);
        EXPECT_EQ(s.jaccard, c.jaccard);
    }
}

TEST(TopExonCandidates, OrdersByJaccardThenIntersectionThenUnion) {
    const std::vector<types::INode> nodes = {node(0, 5, "a"), node(0, 10, "b"), node(0, 40, "c"),
                                             node(0, 40, "gene-row", "gene")};
    // Against [0, 20): c scores 20/40 and b scores 10/20, a tie at 0.5 that c wins on its larger
    // intersection; a scores 5/20. The gene row scores the same as c but is left out.
    const auto candidates = top(0, 20, nodes);
    EXPECT_EQ(ids_of(candidates), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(candidates[0].isz, 20);
    EXPECT_EQ(candidates[0].node, &nodes[2]);  // borrowed, not copied
}

TEST(TopExonCandidates, BreaksTiesByCoordinatesThenHitOrder) {
    // Both score isz 50, usz 150; the one starting earlier comes first, and
    // hits of one range keep the hit list's order.
    const std::vector<types::INode> nodes = {node(150, 250, "late"), node(50, 150, "early-T2"),
                                             node(50, 150, "early-T1")};
    EXPECT_EQ(ids_of(top(100, 200, nodes)), (std::vector<std::string>{"early-T2", "early-T1", "late"}));
}

TEST(TopExonCandidates, DropsNegativeScores) {
    // apart scores -100/300 and is dropped. touching scores 0 and is kept, ranked after in, which
    // scores 10/100.
    EXPECT_EQ(ids_of(top(100, 200, {node(300, 400, "apart"), node(50, 100, "touching"), node(120, 130, "in")})),
              (std::vector<std::string>{"in", "touching"}));
    EXPECT_TRUE(top(100, 200, {node(300, 400, "apart")}).empty());
    EXPECT_TRUE(top(100, 200, {node(0, 500, "g", "gene")}).empty());
    EXPECT_TRUE(top(100, 200, {}).empty());
}

TEST(TopExonCandidates, StopsOnAScoreThatIsNotANumber) {
    // A point node against the empty block [5, 5) gives 0/0, a NaN Jaccard.
    EXPECT_THROW(top(5, 5, {node(5, 5, "point")}), util::StopError);
}

TEST(CandidateTexts, PrintHitsWithScores) {
    const types::INode a = node(100, 199, "G1:A", "exon", "chr1", true);
    const types::INode b = node(5, 9, "novelexon3", "novelexon", "chr2", false);
    const std::vector<std::vector<ExonCandidate>> blocks = {
        {{1.0f, 99, 99, &a, "G1:A"}, {0.25f, 5, 20, &b, "novelexon3"}}, {}, {{-0.5f, -1, 2, &b, "novelexon3"}}};
    // Each candidate prints as name, strand sign, first-last, id, feature and its scores.
    // format_candidates joins everything with commas, while candidates_text separates blocks with
    // a bar, so an empty block leaves two bars side by side.
    EXPECT_EQ(format_candidates(blocks),
              "chr1+:100-199|G1:A(exon):Jacc1:isz99:usz99,chr2-:5-9|novelexon3(novelexon):Jacc0.25:isz5:usz20,"
              "chr2-:5-9|novelexon3(novelexon):Jacc-0.5:isz-1:usz2");
    EXPECT_EQ(candidates_text(blocks),
              "Jaccard 1, isz 99, usz 99, ivl chr1+:100-199|G1:A(exon),Jaccard 0.25, isz 5, usz 20, ivl "
              "chr2-:5-9|novelexon3(novelexon)||Jaccard -0.5, isz -1, usz 2, ivl chr2-:5-9|novelexon3(novelexon)");
    EXPECT_EQ(format_candidates({}), "");
    EXPECT_EQ(candidates_text(std::vector<std::vector<ExonCandidate>>(2)), "|");
}

}  // namespace
}  // namespace tessaly::transcript
