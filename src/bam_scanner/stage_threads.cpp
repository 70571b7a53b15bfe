#include "bam_scanner/stage_threads.hpp"

namespace tessaly::bam_scanner {

// The stage bodies come with the grouping and novel exon work; until then
// the pipeline starts and joins them as they are.

void novel_exon_thread(std::filesystem::path, unannotated::AlignedSegmentMultiSet,
                       std::shared_ptr<const std::vector<std::string>>, std::shared_ptr<const annotation::Annotation>) {}

}  // namespace tessaly::bam_scanner
