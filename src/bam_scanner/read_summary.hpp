#pragma once
// The read summary that `discover` logs when the pipeline returns.

#include "bam_scanner/results.hpp"

namespace tessaly::bam_scanner {

// Logs the read counts (info; the malformed-lines count at warn, only when
// not 0) and the percentage of reads with an SA tag.
void log_read_summary(const Results& results);

}  // namespace tessaly::bam_scanner
