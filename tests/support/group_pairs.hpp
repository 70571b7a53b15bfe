#pragma once
// Groups point into their pairs rather than hold them. For groups built by
// hand, the tests keep every list of pairs they make for the whole test
// program: what a test builds in one line stays valid in the next, and a
// test may change a group's pairs in place (`edit`).

#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "types/breakpoint.hpp"
#include "types/pair_refs.hpp"

namespace tessaly::test {

// `pairs`, kept until the test program ends.
inline const std::vector<types::BreakpointPair>& kept(std::vector<types::BreakpointPair> pairs) {
    static std::mutex guard;
    static std::deque<std::vector<types::BreakpointPair>> lists;
    const std::lock_guard lock(guard);
    return lists.emplace_back(std::move(pairs));
}

// Pointers to a kept copy of `pairs`, in order.
inline types::PairRefs refs(std::vector<types::BreakpointPair> pairs) {
    return types::PairRefs::to(kept(std::move(pairs)));
}

// The i-th pair of a group whose pairs a test owns, to change in place.
inline types::BreakpointPair& edit(const cluster::BreakpointPairGroup& group, std::size_t i) {
    return const_cast<types::BreakpointPair&>(group.pairs[i]);
}

// Every pair of such a group, to change in place.
inline std::vector<types::BreakpointPair*> edit_all(const cluster::BreakpointPairGroup& group) {
    std::vector<types::BreakpointPair*> pairs;
    for (std::size_t i = 0; i < group.pairs.size(); ++i) pairs.push_back(&edit(group, i));
    return pairs;
}

}  // namespace tessaly::test
