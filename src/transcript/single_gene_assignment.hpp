#pragma once
// The gene label of a whole transcript: the annotation id whose candidates,
// over all blocks, have the largest summed Jaccard index.

#include <span>
#include <string_view>
#include <vector>

#include "transcript/exon_candidate.hpp"

namespace tessaly::transcript {

// Sums each id's jaccard over the blocks' top candidates and returns the id
// with the largest sum, or "N/A" when there is no candidate. Among equal sums
// the id whose first candidate came last (block order, then candidate order)
// wins. The result views a node's id (valid while the nodes are) or a static
// "N/A".
[[nodiscard]] std::string_view single_gene_assignment(std::span<const std::vector<ExonCandidate>> top_candidates);

}  // namespace tessaly::transcript
