#pragma once
// The junctions of a kept transcript: one `BreakpointPair` wherever two
// consecutive blocks differ in gene label, reference or strand.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "annotation/annotation.hpp"
#include "cli/settings.hpp"
#include "transcript/gene_counts.hpp"
#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"

namespace tessaly::transcript {

// The pairs of `transcript`, whose index in the run's list of kept
// transcripts is `transcript_id`, ordered by their first block. Reads
// `max_readthrough` of the settings. Stops when a block lacks its mapping
// quality or identity, a gene id has no count, or a label that needs an
// overlap test names no gene of the annotation.
[[nodiscard]] std::vector<types::BreakpointPair> breakpoints(const Transcript& transcript, std::uint64_t transcript_id,
                                                             const annotation::Annotation& annotation,
                                                             const GeneCounts& gene_counts,
                                                             const cli::Settings& settings);

// Bits 1, 2 and 4 of the junction between consecutive blocks a and b: their
// gene labels, references and strands differ; 0 where they make no junction.
[[nodiscard]] std::int8_t junction_mask(const types::Interval& a, const types::Interval& b);

// The feature bits of a side made from `block`: 8 when a node of feature
// type "exon" on the block's reference and strand lies within 10 bases of the
// block's end, otherwise 16 when a "gene" node does, otherwise 0.
[[nodiscard]] std::int8_t side_features(const types::Interval& block, const annotation::Annotation& annotation);

// Marks in `is_side` (one per block, set to 0 beforehand) the blocks that
// are a side of a junction, and returns the number of pairs `breakpoints`
// gives for `transcript`: its consecutive blocks that differ in gene label,
// reference or strand.
std::size_t mark_junction_sides(const Transcript& transcript, std::span<std::uint8_t> is_side);
// The number of pairs `breakpoints` gives for `transcript`, as
// `mark_junction_sides` counts them.
[[nodiscard]] std::size_t junction_count(const Transcript& transcript);

// `breakpoints` written into `out`, which holds exactly as many pairs as
// `mark_junction_sides` counts, with the `side_features` of the
// transcript's blocks looked up beforehand (`features`, one per block; only
// those of junction sides are read). So a whole run's pairs can be made in
// place in one list, and its feature lookups made in an order of its own.
void fill_breakpoints(const Transcript& transcript, std::uint64_t transcript_id,
                      const annotation::Annotation& annotation, const GeneCounts& gene_counts,
                      const cli::Settings& settings, std::span<const std::int8_t> features,
                      std::span<types::BreakpointPair> out);

}  // namespace tessaly::transcript
