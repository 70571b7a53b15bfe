#pragma once
// The stable sort of breakpoint pairs by their total order, for the long
// lists of a run: small keys are sorted, then every pair moves once.

#include <vector>

#include "types/breakpoint.hpp"
#include "types/pair_refs.hpp"

namespace tessaly::types {

// `pairs` sorted stably by `BreakpointPair::compare`, on the work-stealing pool.
[[nodiscard]] std::vector<BreakpointPair> sort_pairs(std::vector<BreakpointPair> pairs);

// The pointed-to pairs sorted the same way (the pointers move, not the pairs).
[[nodiscard]] PairRefs sort_pairs(PairRefs pairs);

// A run's pairs and their sorted order. The pairs stay where they were made;
// `order` points at them, sorted as `sort_pairs` sorts: moving the pairs
// into order would take a second copy of the run's largest list. Not
// copyable, as a copy's order would point into the original.
struct SortedPairs {
    std::vector<BreakpointPair> pairs;
    PairRefs order;

    [[nodiscard]] static SortedPairs of(std::vector<BreakpointPair> pairs) {
        SortedPairs sorted{std::move(pairs), {}};
        sorted.order = sort_pairs(PairRefs::to(sorted.pairs));
        return sorted;
    }

    SortedPairs(std::vector<BreakpointPair> list, PairRefs sorted) : pairs(std::move(list)), order(std::move(sorted)) {}
    SortedPairs(const SortedPairs&) = delete;
    SortedPairs& operator=(const SortedPairs&) = delete;
    SortedPairs(SortedPairs&&) = default;  // a moved list keeps its pairs where they are
    SortedPairs& operator=(SortedPairs&&) = default;
};

}  // namespace tessaly::types
