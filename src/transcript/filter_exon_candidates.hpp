#pragma once
// The gene label of one aligned block, chosen from the annotation hits it
// overlaps, optionally steered by a gene prior (annotation ids that the
// whole transcript favours).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "transcript/exon_candidate.hpp"

namespace tessaly::transcript {

using GenePrior = std::optional<std::span<const std::string_view>>;

// The block S..E (exclusive E) takes the id of the first hit (in the given
// order, "gene" features passed over) with the largest positive Jaccard
// index, else "N/A". A non-empty prior overrides that with the best-ranked
// hit whose id is in the prior, when there is one. The result views either a
// hit's id (valid while the hits are) or a static "N/A". Stops when a score
// is not a number. `read_name` only names the block in trace records.
[[nodiscard]] std::string_view filter_exon_candidates(std::int32_t start, std::int32_t end, std::span<const Hit> hits,
                                                      GenePrior gene_prior, std::string_view read_name);

}  // namespace tessaly::transcript
