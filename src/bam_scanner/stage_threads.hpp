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

// Clusters the unannotated segments and writes the unannotated-segments and
// clusters files.
void novel_exon_thread(std::filesystem::path unannotated_bed, unannotated::AlignedSegmentMultiSet segments,
                       std::shared_ptr<const std::vector<std::string>> target_names,
                       std::shared_ptr<const annotation::Annotation> annotation);

}  // namespace tessaly::bam_scanner
