#pragma once

#include "bam_scanner/results.hpp"
#include "cli/settings.hpp"

namespace tessaly::bam_scanner {

// The `discover` pipeline: from the completed settings to the joined output stages.
[[nodiscard]] Results scan_single_bam(cli::Settings settings);

}  // namespace tessaly::bam_scanner
