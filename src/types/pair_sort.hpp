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

}  // namespace tessaly::types
