#include "types/pair_sort.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "types/pair_refs.hpp"

namespace tessaly::types {
namespace {

// Pairs that tie in the order except for their transcript ids (which the
// order ignores), mixed with pairs that differ in tid, position and class.
std::vector<BreakpointPair> mixed_pairs() {
    std::vector<BreakpointPair> pairs;
    for (std::uint64_t i = 0; i < 40; ++i) {
        BreakpointPair p;
        p.source = Breakpoint{.rname = "chr1",
                              .gid = "G1:A",
                              .pos = static_cast<std::int64_t>(i % 4),
                              .transcript_id = i,
                              .tid = static_cast<std::int32_t>(i % 3),
                              .flag = 0,
                              .strand = true};
        p.sink = Breakpoint{
            .rname = "chr2", .gid = "G2:B", .pos = 300, .transcript_id = i, .tid = 1, .flag = 0, .strand = i % 5 != 0};
        if (i % 7 == 0) p.readthrough = AlignmentClass::ReadThrough;
        pairs.push_back(p);
    }
    return pairs;
}

std::vector<std::uint64_t> transcript_ids(const auto& pairs) {
    std::vector<std::uint64_t> ids;
    for (const BreakpointPair& pair : pairs) ids.push_back(pair.source.transcript_id);
    return ids;
}

TEST(SortPairs, PointersSortLikeThePairsTiesInInputOrder) {
    const std::vector<BreakpointPair> pairs = mixed_pairs();
    const std::vector<BreakpointPair> sorted = sort_pairs(pairs);
    const PairRefs sorted_refs = sort_pairs(PairRefs::to(pairs));
    EXPECT_EQ(transcript_ids(sorted_refs), transcript_ids(sorted));
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const auto order = BreakpointPair::compare(sorted[i - 1], sorted[i]);
        EXPECT_TRUE(order < 0 || (order == 0 && sorted[i - 1].source.transcript_id < sorted[i].source.transcript_id))
            << i;
    }
    // the pointers still point into the list they were made from
    for (const BreakpointPair* pair : sorted_refs.refs()) {
        EXPECT_TRUE(pair >= pairs.data() && pair < pairs.data() + pairs.size());
    }
    EXPECT_TRUE(sort_pairs(PairRefs{}).empty());
}

// Many pairs sharing their leading fields, in runs that cross the stretches
// the sort works in, and one run too long for a single thread: the order of
// a plain stable sort, whatever the labels, classes and flags that follow.
TEST(SortPairs, LongRunsOfOneJunctionSortLikeAStableSort) {
    std::mt19937 random(7);
    const std::vector<std::string> labels = {"G1:A", "G2:B", "novelexon12", "novelexon3", "N/A"};
    const auto pick = [&random](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    std::vector<BreakpointPair> pairs;
    for (std::uint64_t i = 0; i < 90'000; ++i) {
        // Two thirds at one junction, the rest at a few others.
        const bool common = i % 3 != 0;
        BreakpointPair p;
        p.source = Breakpoint{.rname = "chr1",
                              .gid = labels[pick(labels.size())],
                              .pos = common ? 1000 : static_cast<std::int64_t>(pick(8)),
                              .transcript_id = i,
                              .tid = 0,
                              .flag = 0,
                              .strand = common || pick(2) == 0};
        p.sink = Breakpoint{
            .rname = "chr1", .gid = labels[pick(labels.size())], .pos = 2000, .transcript_id = i, .tid = 0, .flag = 0};
        p.reversed = pick(2) == 0;
        p.sa = static_cast<std::int8_t>(pick(4));
        if (pick(3) == 0) p.readthrough = AlignmentClass::Unannotated;
        pairs.push_back(p);
    }
    std::vector<BreakpointPair> expected = pairs;
    std::stable_sort(expected.begin(), expected.end(), [](const BreakpointPair& a, const BreakpointPair& b) {
        return BreakpointPair::compare(a, b) < 0;
    });
    EXPECT_EQ(transcript_ids(sort_pairs(PairRefs::to(pairs))), transcript_ids(expected));
    EXPECT_EQ(transcript_ids(sort_pairs(pairs)), transcript_ids(expected));
}

}  // namespace
}  // namespace tessaly::types
