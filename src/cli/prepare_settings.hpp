#pragma once
// Start-up of `discover`: completes the parsed `Settings` and checks its
// values. Starting the process-wide services is the subcommand's run.

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/settings.hpp"
#include "logging/logger.hpp"

namespace tessaly::cli {

// The completed settings and the log level they ask for.
struct PreparedSettings {
    Settings settings;
    logging::Level log_level = logging::Level::Error;
};

// In order: emit-all fan-out, thread count, log level, fusion quality,
// default output names and the merge of the deprecated -b inputs (which
// leaves `additional_bams` holding an empty list). Stops on a value it
// cannot use; changes nothing outside the record.
[[nodiscard]] PreparedSettings prepare_settings(Settings settings);

// The number of processors this process may run on; stops when it cannot be read.
[[nodiscard]] std::uint64_t available_processors();

// The steps of `prepare_settings` that change the record, each on its own.
namespace detail {

// --emit-all-breakpoints switches the other emit flags on and
// --disable-sense-antisense off.
void apply_emit_all(Settings& settings);

// 0 stands for the number of available processors.
[[nodiscard]] std::uint64_t resolve_thread_count(std::uint64_t threads);

// The upper-cased level, which must be "LOW", "MEDIUM" or "HIGH"; stops otherwise.
[[nodiscard]] std::string normalise_fusion_quality(std::string_view quality);

// Names the per-breakpoint and unannotated-segments files after the output
// prefix when they still hold their default names (and the prefix is not "*").
void derive_output_names(Settings& settings);

// Appends the inputs given with -b to the positional ones.
void merge_additional_bams(Settings& settings);

}  // namespace detail

}  // namespace tessaly::cli
