#pragma once
// The two tests that take pairs out of a group before the removed pairs are
// grouped once more: pairs whose read carries a gene name rare in the group
// (`BreakpointPairGroup::remove_rare_gene_pairs`), and pairs that lie far
// from the group's modal positions.

#include <cstdint>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "types/breakpoint.hpp"

namespace tessaly::cluster {

// ceil(fraction * reads) as a signed 32-bit count, saturating; NaN gives 0.
[[nodiscard]] std::int32_t rare_gene_threshold(double fraction, std::uint64_t reads);

// Takes out of `group` the pairs whose source or sink position lies more than
// `max_variability` from `source_mode` or `sink_mode`, from the last such pair
// to the first, each by swap removal; returns them in that order. A NaN
// distance takes nothing out.
[[nodiscard]] types::PairRefs remove_far_pairs(BreakpointPairGroup& group, std::int32_t source_mode,
                                               std::int32_t sink_mode, double max_variability);

}  // namespace tessaly::cluster
