/*
 * Tests filter_exon_candidates, which picks one label for a read block from annotation hits, and
 * single_gene_assignment, which picks one id across the candidate lists of all blocks. choose
 * wraps the first function and turns an optional list of ids into a GenePrior span. Without a
 * prior, the first hit with the largest positive Jaccard wins. When any hit's id is in the prior,
 * the choice is made among those hits. N/A means no choice was made.
 */
#include <gtest/gtest.h>

#include "transcript/filter_exon_candidates.hpp"
#include "transcript/gtf_fixture.hpp"
#include "transcript/single_gene_assignment.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {
namespace {

using testing::node;

std::string choose(std::int32_t start, std::int32_t end, const std::vector<types::INode>& nodes,
                   std::optional<std::vector<std::string_view>> prior = std::nullopt) {
    HitList hits;
    for (const auto& n : nodes) hits.push_back(Hit::of(n));
    GenePrior gene_prior;
    // The span points into *prior, which lives until choose returns, so it outlasts the call.
    if (prior) gene_prior = std::span<const std::string_view>(*prior);
    return std::string(filter_exon_candidates(start, end, hits, gene_prior, "read1"));
}

TEST(FilterExonCandidates, TakesTheFirstHitWithTheLargestPositiveJaccard) {
    struct Case {
        std::string_view what;
        std::vector<types::INode> hits;
        std::string_view label;
    };
    // Block [100, 200). Touching at 50..100 scores 0, which is not positive, so the result is N/A.
    // 199..250 scores 1/150 and wins. The UTR row 100..199 scores 99/100 and beats the exon's
    // 50/200.
    const Case cases[] = {
        {"no hits", {}, "N/A"},
        {"gene rows only", {node(0, 1000, "G1:A", "gene")}, "N/A"},
        {"one exon", {node(150, 300, "G1:A")}, "G1:A"},
        {"touching the first position scores 0", {node(50, 100, "G1:A")}, "N/A"},
        {"the last position scores 1/150", {node(50, 100, "G1:A"), node(199, 250, "G2:B")}, "G2:B"},
        {"equal scores keep the earlier", {node(50, 150, "G1:A"), node(150, 250, "G2:B")}, "G1:A"},
        {"a better gene row is passed over", {node(100, 200, "G9:Z", "gene"), node(150, 300, "G1:A")}, "G1:A"},
        {"UTR rows count", {node(150, 300, "G1:A"), node(100, 199, "G2:B", "UTR")}, "G2:B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(choose(100, 200, c.hits), c.label);
    }
}

TEST(FilterExonCandidates, LetsAGenePriorOverrideTheBestOverlap) {
    const std::vector<types::INode> hits = {node(100, 199, "G1:A"), node(150, 400, "G2:B"), node(100, 120, "G3:C"),
                                            node(0, 1000, "G4:D", "gene")};
    struct Case {
        std::string_view what;
        std::optional<std::vector<std::string_view>> prior;
        std::string_view label;
    };
    // Scores: G1:A 99/100, G2:B 50/300, G3:C 20/100. With both G2:B and G3:C in the prior, G3:C
    // wins on 0.2 over about 0.167. An empty prior, or one naming only a gene row or unknown ids,
    // falls back to G1:A.
    const Case cases[] = {
        {"no prior", std::nullopt, "G1:A"},
        {"empty prior", std::vector<std::string_view>{}, "G1:A"},
        {"prior hit with a lower score wins", std::vector<std::string_view>{"G2:B"}, "G2:B"},
        {"best ranked among the prior's hits", std::vector<std::string_view>{"G2:B", "G3:C"}, "G3:C"},
        {"a gene row matches nothing", std::vector<std::string_view>{"G4:D"}, "G1:A"},
        {"unknown ids match nothing", std::vector<std::string_view>{"G7:X"}, "G1:A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(choose(100, 200, hits, c.prior), c.label);
    }
    // With no hits there is nothing for the prior to pick, so the result is N/A.
    EXPECT_EQ(choose(100, 200, {}, std::vector<std::string_view>{"G1:A"}), "N/A");
}

TEST(FilterExonCandidates, PriorTiesPreferIntersectionThenUnionThenOrder) {
    // Block [100, 200). Both score 0.5: [100, 150] has isz 50, usz 100;
    // [50, 250] has isz 100, usz 200. Equal in all three: the earlier.
    const std::vector<types::INode> hits = {node(100, 150, "G1:A"), node(50, 250, "G2:B"), node(50, 250, "G3:C")};
    // Without a prior, the tie at 0.5 goes to the earlier hit even though G2:B has the larger
    // intersection. Inside a prior, the larger intersection wins, and order in the prior does not
    // matter.
    EXPECT_EQ(choose(100, 200, hits), "G1:A");
    EXPECT_EQ(choose(100, 200, hits, std::vector<std::string_view>{"G1:A", "G2:B", "G3:C"}), "G2:B");
    EXPECT_EQ(choose(100, 200, hits, std::vector<std::string_view>{"G3:C", "G1:A"}), "G3:C");
}

TEST(FilterExonCandidates, StopsOnAScoreThatIsNotANumber) {
    try {
        (void)choose(5, 5, {node(5, 5, "G1:A")});
        FAIL() << "no stop";
    } catch (const util::StopError& e) {
        // A non-finite Jaccard stops with this exact message instead of producing a label.
        EXPECT_STREQ(e.what(), "Should be well-defined comparison; unexpected nan or inf");
    }
}

TEST(SingleGeneAssignment, SumsJaccardPerId) {
    const types::INode a1 = node(0, 10, "G1:A"), a2 = node(20, 30, "G1:A"), b = node(0, 10, "G2:B");
    // A candidate's id is the view its hit carries, as a tree gives it.
    const auto candidate = [](float jaccard, const types::INode& n) {
        return ExonCandidate{jaccard, 1, 2, &n, n.metadata.id};
    };
    // a1 and a2 carry the same id in different blocks, so G1:A sums 0.5 + 0.25 = 0.75 against
    // G2:B's 0.25.
    const std::vector<std::vector<ExonCandidate>> blocks = {{candidate(0.25f, b), candidate(0.5f, a1)},
                                                            {candidate(0.25f, a2)}};
    EXPECT_EQ(single_gene_assignment(blocks), "G1:A");
    EXPECT_EQ(single_gene_assignment({}), "N/A");
    // Blocks with no candidates give N/A, the same as having no blocks at all.
    EXPECT_EQ(single_gene_assignment(std::vector<std::vector<ExonCandidate>>(3)), "N/A");
    // Equal sums: the id that arrived last wins, on every run.
    const std::vector<std::vector<ExonCandidate>> tie = {{candidate(0.5f, a1)}, {candidate(0.5f, b)}};
    EXPECT_EQ(single_gene_assignment(tie), "G2:B");
}

}  // namespace
}  // namespace tessaly::transcript
