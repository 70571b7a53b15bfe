#pragma once
// The junctions of a kept transcript: one `BreakpointPair` wherever two
// consecutive blocks differ in gene label, reference or strand.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "annotation/annotation.hpp"
#include "cli/settings.hpp"
#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"

namespace tessaly::transcript {

// Per gene id, the number of the run's transcripts whose blocks name it.
using GeneCounts = std::unordered_map<std::string, std::int32_t, annotation::TextHash, std::equal_to<>>;

// The pairs of `transcript`, whose index in the run's list of kept
// transcripts is `transcript_id`, ordered by their first block. Reads
// `max_readthrough` of the settings. Stops when a block lacks its mapping
// quality or identity, a gene id has no count, or a label that needs an
// overlap test names no gene of the annotation.
[[nodiscard]] std::vector<types::BreakpointPair> breakpoints(const Transcript& transcript,
                                                             std::uint64_t transcript_id,
                                                             const annotation::Annotation& annotation,
                                                             const GeneCounts& gene_counts,
                                                             const cli::Settings& settings);

// The number of pairs `breakpoints` gives for `transcript`: its consecutive
// blocks that differ in gene label, reference or strand.
[[nodiscard]] std::size_t junction_count(const Transcript& transcript);

// `breakpoints` written into `out`, which holds exactly
// `junction_count(transcript)` pairs, so that a whole run's pairs can be
// made in place in one list.
void fill_breakpoints(const Transcript& transcript, std::uint64_t transcript_id,
                      const annotation::Annotation& annotation, const GeneCounts& gene_counts,
                      const cli::Settings& settings, std::span<types::BreakpointPair> out);

}  // namespace tessaly::transcript
