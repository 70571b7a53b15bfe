#pragma once
// The two orders in which whole lists of events are sorted. Each group's
// keys (its modes, its coordinates) are worked out once, not in every
// comparison: a sort compares a group many times.

#include <vector>

#include "cluster/breakpoint_pair_group.hpp"

namespace tessaly::cluster {

// Sorts `groups` stably by `BreakpointPairGroup::compare`.
void sort_groups(std::vector<BreakpointPairGroup>& groups);

// Sorts `groups` stably by `BreakpointPairGroup::compare_coordinates`, the
// order of the events file; returns each group's `get_full_coordinates`, in
// the new order, which the sort worked out anyway.
std::vector<FullCoordinates> sort_groups_by_coordinates(std::vector<BreakpointPairGroup>& groups);

}  // namespace tessaly::cluster
