#include "types/pair_sort.hpp"

#include <cstdint>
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

}  // namespace
}  // namespace tessaly::types
