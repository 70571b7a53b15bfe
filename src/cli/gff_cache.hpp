#pragma once
// The `gff-cache` subcommand: checks its files, then parses the GTF and
// writes the binary annotation cache.

#include "cli/settings.hpp"

namespace tessaly::cli {

// Log level, logger, the settings at debug level, the GTF existence check
// (status 66) and the refusal to overwrite an existing output; then
// `run_gff_cache_after_checks`.
void run_gff_cache(const GFFSettings& settings);

// Parses the GTF and writes the cache, once the checks have passed.
void run_gff_cache_after_checks(const GFFSettings& settings);

}  // namespace tessaly::cli
