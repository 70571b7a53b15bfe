#pragma once
// The arguments that `discover` and `gff-cache` both have: the two GTF
// filters, the verbosity count and the log level. Each subcommand's table
// pairs these definitions with its own record's fields.

#include "cli/argument_definitions.hpp"
#include "cli/log_level_help.hpp"

namespace tessaly::cli {

[[nodiscard]] ArgumentDefinition transcript_support_level_definition();
[[nodiscard]] ArgumentDefinition allow_lnc_rna_definition();
// `global` only marks the argument; neither subcommand has subcommands of its own.
[[nodiscard]] ArgumentDefinition verbosity_definition(bool global);
[[nodiscard]] ArgumentDefinition log_level_definition(LevelNameCase names, bool global);

}  // namespace tessaly::cli
