#pragma once
// The breakpoint pass after reading: every kept transcript's breakpoint pairs,
// made on the work-stealing pool, and their sort.
//
// The pairs stay in one list per transcript until they are sorted; the sort
// orders small keys and then moves each pair once, straight to its sorted
// place, instead of concatenating the lists and moving the large pairs
// around while sorting them.

#include <cstddef>
#include <vector>

#include "annotation/annotation.hpp"
#include "bam_scanner/record_conversion.hpp"
#include "cli/settings.hpp"
#include "types/breakpoint.hpp"

namespace tessaly::bam_scanner {

// The pairs of each transcript of the merged list, in its order.
struct TranscriptPairs {
    std::vector<std::vector<types::BreakpointPair>> per_transcript;
};

// Calls `Transcript::breakpoints` for every merged transcript with its index
// in the list; unless `allow_mito` is set, drops every pair with a side on
// the reference "M" or "chrM".
[[nodiscard]] TranscriptPairs make_pairs(const ThreadResults& merged, const annotation::Annotation& annotation,
                                         const cli::Settings& settings);

// All pairs, concatenated in transcript order, then sorted stably by
// `BreakpointPair::compare`.
[[nodiscard]] std::vector<types::BreakpointPair> sort_pairs(TranscriptPairs pairs);

}  // namespace tessaly::bam_scanner
