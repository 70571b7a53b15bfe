#pragma once
// The breakpoint pass after reading: every kept transcript's breakpoint pairs,
// made on the work-stealing pool, and their sort.
//
// The pairs of the whole run are made in place in one list: its length is
// counted first, so that every transcript writes its pairs straight into
// its own stretch of it. The run sorts them as `types::SortedPairs`: small
// keys are sorted, and the pairs stay where they were made, listed by
// reference in sorted order.

#include <vector>

#include "annotation/annotation.hpp"
#include "bam_scanner/thread_results.hpp"
#include "cli/settings.hpp"
#include "types/breakpoint.hpp"
#include "types/pair_sort.hpp"

namespace tessaly::bam_scanner {

// Calls `Transcript::breakpoints` for every merged transcript with its index
// in the list and concatenates the pairs in transcript order; unless
// `allow_mito` is set, drops every pair with a side on the reference "M" or
// "chrM".
[[nodiscard]] std::vector<types::BreakpointPair> make_pairs(const ThreadResults& merged,
                                                            const annotation::Annotation& annotation,
                                                            const cli::Settings& settings);

// `pairs` sorted stably by `BreakpointPair::compare`.
using types::sort_pairs;

}  // namespace tessaly::bam_scanner
