#include "bam_scanner/scan_single_bam.hpp"

namespace tessaly::bam_scanner {

// Placeholder until the pipeline stages exist: no reads, zero counters.
Results scan_single_bam(cli::Settings) { return Results{}; }

}  // namespace tessaly::bam_scanner
