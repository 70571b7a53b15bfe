/*
 * Tests removing outlier pairs from breakpoint groups and the full grouping built around that
 * removal. Pairs are taken out when a gene name is counted fewer times than ceil(fraction ×
 * reads), or when they lie beyond a limit from the group's source and sink modes. Removed pairs
 * are clustered a second time and come after the kept groups. group_breakpoints_with_removal is
 * also checked for equal groups and relative ids at one and eight threads, against
 * group_breakpoints_in_clustering_order once both are sorted by coordinates, and on empty, crowded
 * and widely spread inputs.
 */
#include "cluster/grouping_with_removal.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/group_order.hpp"
#include "cluster/pair_removal.hpp"
#include "logging/logger.hpp"
#include "types/pair_sort.hpp"

#include "cluster/pair_fixture.hpp"
#include "support/example_pairs.hpp"

namespace tessaly::cluster {
namespace {

using namespace test;
using Transcripts = std::vector<transcript::Transcript>;

// Pairs are told apart by the read number the fixture stores in source.transcript_id, so removal
// orders can be checked.
std::vector<std::uint64_t> ids_of(const types::PairRefs& pairs) {
    std::vector<std::uint64_t> ids;
    for (const auto& pair : pairs) ids.push_back(pair.source.transcript_id);
    return ids;
}

TEST(RareGeneThreshold, CeilingSaturatedToThirtyTwoBits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double fraction;
        std::uint64_t reads;
        std::int32_t threshold;
    };
    // Thresholds are ceil(fraction × reads) clamped to int32. 0.25 × 5 = 1.25 gives 2, and 0.5 × 5
    // = 2.5 gives 3. 1e12 × 1000 and -1e12 × 1000 pin to the int32 limits, and NaN gives 0.
    const Case cases[] = {
        {0.25, 4, 1}, {0.25, 5, 2},
        {0.5, 5, 3},  {1e12, 1000, std::numeric_limits<std::int32_t>::max()},
        {nan, 10, 0}, {-1e12, 1000, std::numeric_limits<std::int32_t>::min()},
        {0.0, 10, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rare_gene_threshold(c.fraction, c.reads), c.threshold) << c.fraction << " x " << c.reads;
    }
}

// Reads A..E (transcripts 0..4) all carry genes A and B; B and D also carry
// the rare R. Source positions: A and C at 5000, the others at 1000.
struct Example {
    Transcripts reads = {read_with("a", {"G1:A", "G2:B"}), read_with("b", {"G1:A", "G7:R", "G2:B"}),
                         read_with("c", {"G1:A", "G2:B"}), read_with("d", {"G1:A", "G2:B", "G7:R"}),
                         read_with("e", {"G1:A", "G2:B"})};
    BreakpointPairGroup group =
        group_of({at(5000, 50, 0), at(1000, 50, 1), at(5000, 50, 2), at(1000, 50, 3), at(1000, 50, 4)});
};

TEST(RemoveRareGenePairs, SwapRemovesFromTheEnd) {
    Example example;
    // 5 reads, fraction 0.5: names counted fewer than 3 times are rare
    const auto taken = example.group.remove_rare_gene_pairs(0.5, example.reads);
    // R is counted twice, fewer than ceil(0.5 × 5) = 3, so pairs 1 and 3 go. The orders fit a
    // back-to-front scan that swaps each taken pair with the last one: 3 is popped from the end,
    // then 1 is replaced by 4, leaving 0, 4, 2.
    EXPECT_EQ(ids_of(taken), (std::vector<std::uint64_t>{3, 1}));
    EXPECT_EQ(ids_of(example.group.pairs), (std::vector<std::uint64_t>{0, 4, 2}));
    // then far pairs, against the modes of the whole group as it came (1000)
    const auto far = remove_far_pairs(example.group, 1000, 50, 1000.0);
    // Pairs 0 and 2 sit at 5000, 4000 from the mode 1000 and past the limit 1000. The same
    // back-to-front swap takes 2, then 0, and leaves 4.
    EXPECT_EQ(ids_of(far), (std::vector<std::uint64_t>{2, 0}));
    EXPECT_EQ(ids_of(example.group.pairs), (std::vector<std::uint64_t>{4}));
}

TEST(RemoveRareGenePairs, CountsEveryLabelOfEveryPair) {
    struct Case {
        const char* what;
        Transcripts reads;
        std::vector<std::uint64_t> pair_reads;
        double fraction;
        std::vector<std::uint64_t> taken;
    };
    // With 2 reads and fraction 0.5 the threshold is 1, and no count is below it. Three X blocks
    // count 3, meeting ceil(0.75 × 4) = 3. Y counts 2 over read a's two pairs, meeting ceil(0.6 ×
    // 3) = 2, as does X from G8 and G9 together. N/A counted once is below ceil(0.9 × 3) = 3,
    // while A and B reach 3.
    const Case cases[] = {
        {"threshold at most 1 takes nothing", {read_with("a", {"G1:A"}), read_with("b", {"G9:Z"})}, {0, 1}, 0.5, {}},
        {"a gene on three blocks of one read counts three times",
         {read_with("a", {"G1:A", "G2:B", "G3:X", "G3:X", "G3:X"}), read_with("b", {"G1:A", "G2:B"}),
          read_with("c", {"G1:A", "G2:B"}), read_with("d", {"G1:A", "G2:B"})},
         {0, 1, 2, 3},
         0.75,
         {}},
        {"a read with two pairs counts twice",
         {read_with("a", {"G1:A", "G2:B", "G4:Y"}), read_with("b", {"G1:A", "G2:B"}), read_with("c", {"G1:A", "G2:B"})},
         {0, 0, 1, 2},
         0.6,
         {}},
        {"labels of two gene ids with one gene name count together",
         {read_with("a", {"G1:A", "G8:X"}), read_with("b", {"G1:A", "G9:X"}), read_with("c", {"G1:A"})},
         {0, 1, 2},
         0.6,
         {}},
        {"a rare N/A block takes the pair out",
         {read_with("a", {"G1:A", "N/A", "G2:B"}), read_with("b", {"G1:A", "G2:B"}), read_with("c", {"G1:A", "G2:B"})},
         {0, 1, 2},
         0.9,
         {0}},
    };
    for (const auto& c : cases) {
        std::vector<types::BreakpointPair> pairs;
        for (const auto read : c.pair_reads) pairs.push_back(at(1000, 50, read));
        auto group = group_of(pairs);
        EXPECT_EQ(ids_of(group.remove_rare_gene_pairs(c.fraction, c.reads)), c.taken) << c.what;
        // Kept and taken pairs together account for every input pair.
        EXPECT_EQ(group.pairs.size() + c.taken.size(), pairs.size()) << c.what;
    }
}

TEST(RemoveRareGenePairs, BlocksSharingOneLabelCopyCountOneEach) {
    // A run's blocks share the copies of their labels: each block still counts.
    const util::SharedText a = "G1:A";
    const util::SharedText x = "G3:X";
    const auto read = [](std::string name, std::vector<util::SharedText> labels) {
        transcript::Transcript t;
        t.name = std::move(name);
        for (auto& label : labels) {
            types::Interval block;
            block.gid = std::move(label);
            t.intervals.push_back(std::move(block));
        }
        return t;
    };
    // Read a carries the only X blocks. With threshold 3, three shared X copies reach it and two
    // do not.
    const auto taken = [&](std::vector<util::SharedText> first_read) {
        const Transcripts reads = {read("a", std::move(first_read)), read("b", {a}), read("c", {a}), read("d", {a})};
        auto group = group_of({at(1000, 50, 0), at(1000, 50, 1), at(1000, 50, 2), at(1000, 50, 3)});
        // 4 reads, fraction 0.75: names counted fewer than 3 times are rare
        return ids_of(group.remove_rare_gene_pairs(0.75, reads));
    };
    EXPECT_EQ(taken({a, x, x, x}), (std::vector<std::uint64_t>{}));
    EXPECT_EQ(taken({a, x, x}), (std::vector<std::uint64_t>{0}));
}

TEST(RemoveFarPairs, TheLimitItselfStays) {
    // Against modes 1000 and 50 with limit 1000, pair 1, exactly 1000 away, stays. Pair 2 at 2001
    // and pair 3 at 1051, both 1001 away, go, taken back to front as 3, then 2.
    auto group = group_of({at(1000, 50, 0), at(2000, 50, 1), at(2001, 50, 2), at(1000, 1051, 3)});
    EXPECT_EQ(ids_of(remove_far_pairs(group, 1000, 50, 1000.0)), (std::vector<std::uint64_t>{3, 2}));
    EXPECT_EQ(ids_of(group.pairs), (std::vector<std::uint64_t>{0, 1}));
    // A NaN limit takes nothing. Then limit -1 takes both remaining pairs, including pair 0 at
    // distance 0.
    EXPECT_TRUE(remove_far_pairs(group, 0, 0, std::numeric_limits<double>::quiet_NaN()).empty());
    EXPECT_EQ(remove_far_pairs(group, 1000, 50, -1.0).size(), 2u);  // even a distance of 0 is too far
    EXPECT_TRUE(group.pairs.empty());
}

// Fraction and max_variability control the two removals. A group distance of 10000 lets pair 2 at
// 3000 join the pairs at 1000 when nothing is removed.
cli::Settings removal_settings(double fraction, double max_variability, bool gene_centric = false) {
    cli::Settings settings;
    settings.threads = 4;
    settings.breakpoint_group_distance = 10000;
    settings.min_fusion_read_fraction = fraction;
    settings.max_variability = max_variability;
    settings.gene_centric_clustering = gene_centric;
    return settings;
}

// Pairs are sorted with types::sort_pairs before grouping, which puts the four pairs at 1000
// before pair 2 at 3000 in the expected groups.
std::vector<BreakpointPairGroup> group_with(const cli::Settings& settings, std::vector<types::BreakpointPair> pairs,
                                            const Transcripts& reads) {
    return group_breakpoints_with_removal(refs(types::sort_pairs(std::move(pairs))),
                                          std::make_shared<const cli::Settings>(settings), reads);
}

// Two events on two references; reads 1 and 3 carry a rare gene, read 2 lies
// far from its event's modes.
struct TwoEvents {
    // With 7 reads and fraction 0.5 the threshold is ceil(3.5) = 4. R and S each occur once, so
    // pairs 1 and 3 are rare, and pair 2 at 3000 lies 2000 from the mode 1000.
    Transcripts reads = {read_with("a", {"G1:A", "G2:B"}), read_with("b", {"G1:A", "G7:R", "G2:B"}),
                         read_with("c", {"G1:A", "G2:B"}), read_with("d", {"G1:A", "G2:B", "G8:S"}),
                         read_with("e", {"G1:A", "G2:B"}), read_with("f", {"G1:A", "G2:B"}),
                         read_with("g", {"G1:A", "G2:B"})};
    std::vector<types::BreakpointPair> pairs = {at(1000, 50, 0),
                                                at(1000, 50, 1),
                                                at(3000, 50, 2),
                                                at(1000, 50, 3),
                                                at(1000, 50, 4),
                                                make_pair({.source_pos = 1000, .transcript = 5, .source_tid = 1}),
                                                make_pair({.source_pos = 1000, .transcript = 6, .source_tid = 1})};
};

TEST(GroupingWithRemoval, TakesOutliersOutAndGroupsThemAgain) {
    const TwoEvents run;
    const auto groups = group_with(removal_settings(0.5, 1000), run.pairs, run.reads);
    // The kept rest of the first event, then the group of its removed pairs
    // (the same tid and source mode: kept groups first), in which the far
    // pair joins the rare-gene ones; the untouched event on tid 1 last.
    EXPECT_EQ(members(groups), (Members{{0, 4}, {3, 1, 2}, {5, 6}}));
}

TEST(GroupingWithRemoval, NoRemovalWithoutAPositiveFraction) {
    const TwoEvents run;
    for (const double fraction : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        // a negative max_variability would take every pair out, were the tests run
        const auto groups = group_with(removal_settings(fraction, -1.0), run.pairs, run.reads);
        // Without removal, the first event keeps all five pairs in sorted order.
        EXPECT_EQ(members(groups), (Members{{0, 1, 3, 4, 2}, {5, 6}})) << fraction;
    }
}

TEST(GroupingWithRemoval, EveryPairTakenOutIsGroupedOnce) {
    const TwoEvents run;
    // A saturated threshold makes every name rare, a negative distance every
    // pair far: the second clustering gets all pairs, in the order taken out.
    struct Case {
        const char* what;
        cli::Settings settings;
        Members groups;
    };
    const Case cases[] = {
        {"all rare", removal_settings(1e12, 1000), {{4, 3, 1, 0, 2}, {6, 5}}},
        {"rare ones, then all far", removal_settings(0.25, -1.0), {{3, 1, 4, 0, 2}, {6, 5}}},
    };
    // With fraction 0.25 the threshold is ceil(1.75) = 2, so only pairs 1 and 3 are rare and the
    // rest go for being far. In the NaN case that follows, fraction 0.1 gives threshold 1, so
    // nothing is rare either.
    for (const auto& c : cases) EXPECT_EQ(members(group_with(c.settings, run.pairs, run.reads)), c.groups) << c.what;
    // a NaN distance takes nothing out for being far
    EXPECT_EQ(
        members(group_with(removal_settings(0.1, std::numeric_limits<double>::quiet_NaN()), run.pairs, run.reads)),
        (Members{{0, 1, 3, 4, 2}, {5, 6}}));
}

TEST(GroupingWithRemoval, GeneCentricNumbersContinueInTheSecondClustering) {
    const TwoEvents run;
    const auto groups = group_with(removal_settings(0.5, 1000, true), run.pairs, run.reads);
    ASSERT_EQ(groups.size(), 3u);
    std::vector<std::int64_t> ids;
    for (const auto& group : groups) ids.push_back(group.id);
    // Sorting checks only which numbers were used, not which group holds which.
    std::sort(ids.begin(), ids.end());
    // the first clustering numbered two groups (0, 1), the second continues
    EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 1, 2}));
}

TEST(GroupingWithRemoval, LogRecords) {
    const TwoEvents run;
    logging::start(logging::Level::Trace);
    testing::internal::CaptureStderr();
    (void)group_with(removal_settings(0.5, 1000), run.pairs, run.reads);
    const std::string log = testing::internal::GetCapturedStderr();
    logging::start(logging::Level::Error);
    // One initial group per reference.
    EXPECT_NE(log.find("DEBUG tessaly::cluster] Initial # of groups: 2 from 7 breakpoints from 7 transcripts\n"),
              std::string::npos)
        << log;
    // Only pair 2 is counted here; the rare-gene pairs are not part of this record.
    EXPECT_NE(log.find("TRACE tessaly::cluster] Number of reads kicked out for failing max variability 1000: 1\n"),
              std::string::npos)
        << log;
}

// Keeps each group's read numbers and its id relative to a base, so runs can be compared.
struct Snapshot {
    Members members;
    std::vector<std::int64_t> ids;  // counted from the first number the grouping could take
};

Snapshot snapshot(const tessaly::test::ExampleRun& example, std::uint64_t threads, bool gene_centric) {
    cli::Settings settings;
    settings.threads = threads;
    settings.gene_centric_clustering = gene_centric;
    // Without gene-centric clustering, ids come from the process-wide ID_COUNTER, which earlier
    // runs have advanced. Subtracting its value from before the call makes two runs comparable.
    // Gene-centric ids start at 0.
    const std::int64_t base = gene_centric ? 0 : ID_COUNTER.load();
    const auto groups = group_breakpoints_with_removal(
        refs(example.pairs), std::make_shared<const cli::Settings>(settings), example.merged.transcripts);
    Snapshot out;
    for (const auto& group : groups) {
        auto& ids = out.members.emplace_back();
        for (const auto& pair : group.pairs) ids.push_back(pair.source.transcript_id);
        out.ids.push_back(group.id - base);
    }
    return out;
}

TEST(GroupingWithRemoval, ExampleDataAlikeAtOneAndEightThreads) {
    const auto example = tessaly::test::example_run();
    ASSERT_GT(example.pairs.size(), 20u);
    for (const bool gene_centric : {false, true}) {
        const Snapshot one = snapshot(example, 1, gene_centric);
        const Snapshot eight = snapshot(example, 8, gene_centric);
        // More than five groups keep the comparison from passing on trivial output.
        EXPECT_GT(one.members.size(), 5u);
        EXPECT_EQ(eight.members, one.members) << gene_centric;
        EXPECT_EQ(eight.ids, one.ids) << gene_centric;
    }
}

// The events file's order settles its ties by the grouping's own order: the
// groups before the grouping's sort end up in the same coordinate order.
TEST(GroupingWithRemoval, ClusteringOrderSortsByCoordinatesAsTheSortedGroupsDo) {
    const auto example = tessaly::test::example_run();
    for (const bool gene_centric : {false, true}) {
        cli::Settings settings;
        settings.gene_centric_clustering = gene_centric;
        const auto shared = std::make_shared<const cli::Settings>(settings);
        const auto by_coordinates = [&](std::vector<BreakpointPairGroup> groups, std::int64_t base) {
            (void)sort_groups_by_coordinates(groups);
            Snapshot out;
            for (const auto& group : groups) {
                out.members.push_back(ids_of(group.pairs));
                out.ids.push_back(group.id - base);
            }
            return out;
        };
        const std::int64_t sorted_base = gene_centric ? 0 : ID_COUNTER.load();
        const Snapshot sorted = by_coordinates(
            group_breakpoints_with_removal(refs(example.pairs), shared, example.merged.transcripts), sorted_base);
        // The counter is read again here because the first call advanced it.
        const std::int64_t unsorted_base = gene_centric ? 0 : ID_COUNTER.load();
        const Snapshot unsorted = by_coordinates(
            group_breakpoints_in_clustering_order(refs(example.pairs), shared, example.merged.transcripts),
            unsorted_base);
        EXPECT_GT(sorted.members.size(), 5u);
        // Both results went through sort_groups_by_coordinates, so members and relative ids must
        // match after the same sort.
        EXPECT_EQ(unsorted.members, sorted.members) << gene_centric;
        EXPECT_EQ(unsorted.ids, sorted.ids) << gene_centric;
    }
}

TEST(GroupingWithRemoval, OddInputs) {
    const std::string long_label = "G:" + std::string(5000, 'x');
    for (const bool gene_centric : {false, true}) {
        const auto settings = removal_settings(0.25, 1000, gene_centric);
        EXPECT_TRUE(group_with(settings, {}, {}).empty());
        // a thousand reads at one place, a tenth of them with a rare gene of
        // a long name: those form a second group of their own
        Transcripts reads;
        std::vector<types::BreakpointPair> pairs;
        // Every tenth read, 100 in all, carries the long label. With 1000 reads and fraction 0.25
        // the threshold is 250, so those 100 pairs are rare and leave the 900.
        for (std::uint64_t i = 0; i < 1000; ++i) {
            reads.push_back(i % 10 == 0 ? read_with("r" + std::to_string(i), {"G1:A", long_label.c_str(), "G2:B"})
                                        : read_with("r" + std::to_string(i), {"G1:A", "G2:B"}));
            pairs.push_back(at(1000, 50, i));
        }
        auto groups = group_with(settings, pairs, reads);
        ASSERT_EQ(groups.size(), 2u) << gene_centric;
        EXPECT_EQ(groups[0].pairs.size(), 900u);
        EXPECT_EQ(groups[1].pairs.size(), 100u);
        // pairs on hundreds of references, one read each
        pairs.clear();
        // Each of the 500 references ends as one group of its own, whatever pairs are taken out.
        for (std::int32_t tid = 0; tid < 500; ++tid) {
            pairs.push_back(make_pair({.transcript = static_cast<std::uint64_t>(tid), .source_tid = tid}));
        }
        EXPECT_EQ(group_with(settings, pairs, reads).size(), 500u) << gene_centric;
    }
}

}  // namespace
}  // namespace tessaly::cluster
