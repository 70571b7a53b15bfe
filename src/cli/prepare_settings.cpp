/*
 * Completes and checks the parsed `discover` settings before the scan. prepare_settings runs the
 * detail steps in a fixed order on its own copy of the record and returns that copy with the
 * resolved log level; the logger itself is not started here. Any step that meets a value it cannot
 * use stops through util::stop. A thread count of 0 is replaced by the number of processors in the
 * affinity mask.
 */
#include "cli/prepare_settings.hpp"

#include <fmt/format.h>
#include <sched.h>

#include <cerrno>

#include "cli/log_level.hpp"
#include "cli/text_case.hpp"
#include "util/debug_form.hpp"
#include "util/os_error.hpp"
#include "util/paths.hpp"
#include "util/stop.hpp"

namespace tessaly::cli {

namespace {

// Stops when a name that has to be shown or extended is not valid UTF-8.
void require_utf8(const std::filesystem::path& path, std::string_view what) {
    // The check runs on the raw bytes of the path, which on POSIX can be any sequence.
    if (!util::is_valid_utf8(path.native())) {
        util::stop(fmt::format("The {} {} is not valid UTF-8", what, util::debug_string(path)));
    }
}

// Replaces `name` by the prefix followed by ".`default_name`" when it still
// holds `default_name`.
void name_after_prefix(std::filesystem::path& name, std::string_view default_name, const std::filesystem::path& prefix,
                       std::string_view what) {
    // The name is checked even when it is not the default and so stays unchanged.
    require_utf8(name, what);
    // Only an exact byte match with the default counts, so a name given as "./breakpoints.bed" is
    // kept as it is.
    if (name.native() == default_name) {
        name = util::append_suffix_to_last(prefix, fmt::format(".{}", default_name));
    }
}

}  // namespace

std::uint64_t available_processors() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Pid 0 asks about the calling thread; the mask can hold fewer processors than the machine
    // has.
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
        util::stop(fmt::format("Failed to get number of threads: {}", util::os_error_text(errno)));
    }
    return static_cast<std::uint64_t>(CPU_COUNT(&cpus));
}

namespace detail {

void apply_emit_all(Settings& settings) {
    // With the flag off, the other emit flags keep whatever the user gave.
    if (!settings.emit_all_breakpoints) return;
    settings.emit_readthrough = true;
    settings.emit_overlapping = true;
    settings.emit_novel_exons = true;
    // Sense/antisense handling is switched back on even when the user disabled it.
    settings.disable_sense_antisense = false;
}

std::uint64_t resolve_thread_count(std::uint64_t threads) { return threads == 0 ? available_processors() : threads; }

std::string normalise_fusion_quality(std::string_view quality) {
    // to_upper is Unicode-aware; "low" becomes "LOW", and an unknown value appears upper-cased in
    // the message.
    std::string upper = to_upper(quality);
    if (upper != "LOW" && upper != "MEDIUM" && upper != "HIGH") {
        util::stop(fmt::format("Unexpected fusion quality threshold. Expected LOW, MEDIUM, or HIGH. Found {}", upper));
    }
    return upper;
}

void derive_output_names(Settings& settings) {
    require_utf8(settings.output_prefix, "output prefix");
    // With prefix "*" no name is derived, and the per-file names are then not checked for UTF-8
    // either.
    if (settings.output_prefix.native() == "*") return;
    name_after_prefix(settings.breakpoint_bed, "breakpoints.bed", settings.output_prefix, "per-breakpoint file name");
    name_after_prefix(settings.unannotated_bed, "unannotated.bed", settings.output_prefix,
                      "unannotated-segments file name");
}

void merge_additional_bams(Settings& settings) {
    if (!settings.additional_bams) return;
    // The -b inputs go after the positional ones, in their given order.
    for (std::filesystem::path& input : *settings.additional_bams) settings.bam_fn.push_back(std::move(input));
    // The optional stays engaged, now holding an empty list.
    settings.additional_bams->clear();
}

}  // namespace detail

PreparedSettings prepare_settings(Settings settings) {
    // Runs first so that the later steps see the emit flags it sets.
    detail::apply_emit_all(settings);
    settings.threads = detail::resolve_thread_count(settings.threads);
    // Resolved here and returned with the record; starting the logger is left to the caller.
    const logging::Level level = resolve_log_level(settings.verbosity, settings.log_level, LevelNameMatch::AnyCase);
    settings.min_fusion_quality = detail::normalise_fusion_quality(settings.min_fusion_quality);
    detail::derive_output_names(settings);
    detail::merge_additional_bams(settings);
    return {std::move(settings), level};
}

}  // namespace tessaly::cli
