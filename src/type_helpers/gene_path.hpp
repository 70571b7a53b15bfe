#pragma once
// The genes an event runs through: the gene path of each read (the gene ids
// of its blocks in block order, each at its first occurrence) and the one
// path that stands for a whole group of breakpoint pairs.
//
// Paths are views into the transcripts' block labels; they live as long as
// the transcript list they were read from.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"
#include "types/pair_refs.hpp"

namespace tessaly::type_helpers {

// The target of the gene path records (trace and debug): callers that skip
// the path only when these are off read it.
inline constexpr std::string_view GENE_PATH_LOG_TARGET = "tessaly::type_helpers";

using GenePath = std::vector<std::string_view>;
// Number of pairs per gene path, in ascending order of the paths (gene id by
// gene id, bytewise, a proper prefix first), so that every walk over it, and
// every choice among tied paths, is the same on every run.
using GenePathCounts = std::map<GenePath, std::int32_t>;

// The transcript of a pair: the entry at its source's `transcript_id`. An
// index outside the list is a broken invariant and stops the thread.
[[nodiscard]] const transcript::Transcript& source_transcript(const types::BreakpointPair& pair,
                                                              std::span<const transcript::Transcript> transcripts);

// Gene ids of the transcript's blocks in block order, each kept once (A, B, A gives A, B).
[[nodiscard]] GenePath gene_path(const transcript::Transcript& transcript);

// The gene path of every pair's transcript, counted.
[[nodiscard]] GenePathCounts count_gene_paths(const types::PairRefs& pairs,
                                              std::span<const transcript::Transcript> transcripts);

// True when every id of `inner` occurs in `outer` in the same order, other ids
// allowed in between.
[[nodiscard]] bool path_contained_in(const GenePath& inner, const GenePath& outer);

// The path that stands for the group: the only one; else, once every path
// contained in another is dropped, the one left; else the one of most pairs,
// then of fewest genes, then the last in the remaining list.
// Stops on a group without pairs.
[[nodiscard]] GenePath resolve_gene_path(const GenePathCounts& path_counts);
[[nodiscard]] GenePath resolve_gene_path(const types::PairRefs& pairs,
                                         std::span<const transcript::Transcript> transcripts);

}  // namespace tessaly::type_helpers
