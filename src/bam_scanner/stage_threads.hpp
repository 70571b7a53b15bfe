#pragma once
// The output stages that the pipeline starts after the breakpoint pairs are
// sorted: grouping into events (with the events file), the per-breakpoint
// file, and novel exon discovery. Each runs on its own thread.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "annotation/annotation.hpp"
#include "bam_scanner/record_conversion.hpp"
#include "cli/settings.hpp"
#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"
#include "unannotated/aligned_segment_multiset.hpp"
#include "util/rg_info.hpp"

namespace tessaly::bam_scanner {

using SharedPairs = std::shared_ptr<const std::vector<types::BreakpointPair>>;
using SharedTranscripts = std::shared_ptr<const std::vector<transcript::Transcript>>;

// Groups the sorted pairs into events, scores them and writes the events file.
void breakgroup_thread(std::filesystem::path events_path, util::RGInfo rg_info, SharedPairs pairs,
                       std::shared_ptr<const cli::Settings> settings, SharedTranscripts transcripts,
                       std::shared_ptr<const annotation::Annotation> annotation);

}  // namespace tessaly::bam_scanner
