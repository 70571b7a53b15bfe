#pragma once
// The shared handles the pipeline gives its output stages (the events, the
// per-breakpoint file, novel exon discovery): the sorted breakpoint pairs
// and the kept transcripts, read-only. Each stage runs on its own thread;
// their bodies are in the stages' own files.

#include <memory>
#include <vector>

#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"
#include "types/pair_sort.hpp"

namespace tessaly::bam_scanner {

using SharedPairs = std::shared_ptr<const types::SortedPairs>;
using SharedTranscripts = std::shared_ptr<const std::vector<transcript::Transcript>>;

}  // namespace tessaly::bam_scanner
