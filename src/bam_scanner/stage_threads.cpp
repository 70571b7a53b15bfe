#include "bam_scanner/stage_threads.hpp"

namespace tessaly::bam_scanner {

// The stage bodies come with the grouping and novel exon work; until then
// the pipeline starts and joins them as they are.

void breakgroup_thread(std::filesystem::path, util::RGInfo, SharedPairs, std::shared_ptr<const cli::Settings>,
                       SharedTranscripts, std::shared_ptr<const annotation::Annotation>) {}

}  // namespace tessaly::bam_scanner
