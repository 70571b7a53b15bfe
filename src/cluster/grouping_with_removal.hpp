#pragma once
// The run's grouping of breakpoint pairs into events: one clustering of all
// pairs (by coordinates, or by gene buckets), then, when a rare-gene fraction
// is set, the pairs of rare genes and the pairs far from their group's modal
// positions are taken out and clustered once more on their own. The groups
// come sorted by `BreakpointPairGroup::compare`.

#include <span>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "cluster/coordinate_clustering.hpp"
#include "transcript/transcript.hpp"

namespace tessaly::cluster {

// Groups the sorted `pairs`; `transcripts` is the run's list that their
// transcript ids index. Every pair ends up in exactly one group; no group is
// empty. The groups point into the list `pairs` points into, which must
// outlive them. With gene-centric clustering the groups of the second
// clustering are numbered after those of the first. The groups come sorted
// stably by `BreakpointPairGroup::compare`. Stops (util::StopError) when a
// clustering job fails.
[[nodiscard]] std::vector<BreakpointPairGroup> group_breakpoints_with_removal(
    const types::PairRefs& pairs, const SharedSettings& settings, std::span<const transcript::Transcript> transcripts);

// The same groups before that sort: the kept groups of the first clustering,
// then those of the second. For a caller that sorts them stably by an order
// whose ties are settled by `BreakpointPairGroup::compare` (as the events
// file's coordinate order is): sorting by it first would change nothing.
[[nodiscard]] std::vector<BreakpointPairGroup> group_breakpoints_in_clustering_order(
    const types::PairRefs& pairs, const SharedSettings& settings, std::span<const transcript::Transcript> transcripts);

}  // namespace tessaly::cluster
