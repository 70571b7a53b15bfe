#pragma once
// Start-up of `discover`: completes the parsed `Settings` and sets up the
// process-wide services (work-stealing pool, logger) before the pipeline runs.

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/settings.hpp"

namespace tessaly::cli {

// In order: emit-all fan-out, thread count, log level, fusion quality, the
// pool, the logger, default output names, the annotation check (status 66
// when it is missing) and the merge of the deprecated -b inputs.
[[nodiscard]] Settings prepare_settings(Settings settings);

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

// Appends the inputs given with -b to the positional ones (with a warning).
void merge_additional_bams(Settings& settings);

}  // namespace detail

}  // namespace tessaly::cli
