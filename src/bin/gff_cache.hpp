#pragma once
// The `gff-cache` subcommand: parses a GTF once and writes it as a binary
// annotation cache.

#include "cli/settings.hpp"

namespace tessaly::bin {

// Starts the logger, checks that the GTF exists (status 66) and that the
// output does not, then parses the GTF and writes the cache.
void run_gff_cache(const cli::GFFSettings& settings);

}  // namespace tessaly::bin
