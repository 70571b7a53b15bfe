#pragma once
// The `discover` subcommand: from the parsed settings to the read summary.

#include "cli/settings.hpp"

namespace tessaly::bin {

// Completes the settings, builds the work-stealing pool, starts the logger,
// checks the annotation path (status 66), runs the pipeline and logs the
// read summary.
void run_discover(cli::Settings settings);

}  // namespace tessaly::bin
