/*
 * Derives the paths a run writes from the settings' prefix and BED names, and records the
 * side-file names the settings give that this run does not write. written_names fixes one order,
 * with the events file last, and resolve_output_names and ResolvedOutputs::events depend on it:
 * the written entries come first, and the last of them is the events file. Earlier files at
 * written names are removed on a stage thread before any output is created, while files at
 * unwritten names are only listed, to be removed if the run fails.
 */
#include "bam_scanner/run_outputs.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "bam_scanner/novel_exon_stage.hpp"
#include "logging/logger.hpp"
#include "util/buffered_file.hpp"
#include "util/debug_form.hpp"
#include "util/keep_until_exit.hpp"
#include "util/paths.hpp"
#include "util/stop.hpp"
#include "util/unfinished_files.hpp"

namespace tessaly::bam_scanner {

namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

constexpr std::string_view PREFIX_OPTION = "-o/--output-prefix";
constexpr std::string_view BREAKPOINTS_OPTION = "-B/--breakpoints";
constexpr std::string_view UNANNOTATED_OPTION = "-u/--unannotated_bed";

// Appends to the raw string and replaces nothing, so a prefix of "out.v2" gives
// "out.v2.transcripts".
std::filesystem::path with_suffix(const std::filesystem::path& prefix, std::string_view suffix) {
    return std::filesystem::path(prefix.native() + std::string(suffix));
}

// Stops when `name` names a folder, by its form or by what is there: the
// files named after it would land beside the folder ("out/" gives
// "out.groups.bed"), or the run would stop once it came to write it.
void refuse_folder(const std::filesystem::path& name, std::string_view what, std::string_view option) {
    // The error is ignored, so a name whose kind cannot be checked counts as no folder and the run
    // goes on.
    std::error_code ignored;
    if (util::ends_as_folder(name) || std::filesystem::is_directory(name, ignored)) {
        util::stop(fmt::format("The {} name {} names a folder; {} needs the name of a file", what,
                               util::debug_string(name), option));
    }
}

// Every name the settings give a side file, whether this run writes it or not.
std::vector<OutputName> side_file_names(const cli::Settings& settings) {
    // These paths are built exactly as name_run_outputs builds them, so a name the run writes
    // compares equal and is kept off the unwritten list.
    std::vector<OutputName> names{
        {with_suffix(settings.output_prefix, ".other.transcripts"), "failing-transcripts file", PREFIX_OPTION},
        {with_suffix(settings.output_prefix, ".transcripts"), "transcripts file", PREFIX_OPTION},
        {settings.breakpoint_bed, "per-breakpoint file", BREAKPOINTS_OPTION},
        {settings.unannotated_bed, "unannotated-segments file", UNANNOTATED_OPTION},
    };
    // clusters_path stops on a name it cannot derive a clusters name from; here that only means
    // there is no such name.
    try {
        names.push_back({clusters_path(settings.unannotated_bed), "clusters file", UNANNOTATED_OPTION});
    } catch (const util::StopError&) {
        // a name no clusters file can be named from ("bed"): none to remove
    }
    return names;
}

}  // namespace

RunOutputs name_run_outputs(const cli::Settings& settings, bool side_files) {
    RunOutputs outputs;
    if (settings.failing_transcripts) {
        outputs.failing_transcripts = with_suffix(settings.output_prefix, ".other.transcripts");
        TLOG_DEBUG("Failing transcripts being written to {}", util::debug_string(outputs.failing_transcripts));
    }
    if (side_files) outputs.transcripts = with_suffix(settings.output_prefix, ".transcripts");
    // Checked even when the per-breakpoint file is not written, because the events path is always
    // derived from this name.
    refuse_folder(settings.breakpoint_bed, "per-breakpoint file", BREAKPOINTS_OPTION);
    outputs.events = util::events_path_for(settings.breakpoint_bed);
    if (side_files) outputs.breakpoints = settings.breakpoint_bed;
    // Novel exon discovery alone is enough to write the unannotated-segments and clusters files.
    if (side_files || settings.novel_exon_discovery) {
        refuse_folder(settings.unannotated_bed, "unannotated-segments file", UNANNOTATED_OPTION);
        outputs.clusters = clusters_path(settings.unannotated_bed);
        outputs.unannotated = settings.unannotated_bed;
    }
    const std::vector<OutputName> written = written_names(outputs);
    // Paths are compared as given, not resolved. Without --failing-transcripts,
    // prefix.other.transcripts lands in unwritten, while every written path stays off that list.
    for (OutputName& side : side_file_names(settings)) {
        const bool is_written =
            std::any_of(written.begin(), written.end(), [&](const OutputName& name) { return name.path == side.path; });
        if (!is_written) outputs.unwritten.push_back(std::move(side));
    }
    return outputs;
}

std::vector<OutputName> written_names(const RunOutputs& outputs) {
    std::vector<OutputName> names;
    const auto add = [&](const std::optional<std::filesystem::path>& path, std::string_view file,
                         std::string_view option) {
        if (path) names.push_back({*path, file, option});
    };
    add(outputs.failing_transcripts, "failing-transcripts file", PREFIX_OPTION);
    add(outputs.transcripts, "transcripts file", PREFIX_OPTION);
    add(outputs.breakpoints, "per-breakpoint file", BREAKPOINTS_OPTION);
    add(outputs.unannotated, "unannotated-segments file", UNANNOTATED_OPTION);
    add(outputs.clusters, "clusters file", UNANNOTATED_OPTION);
    add(outputs.events, "events file", BREAKPOINTS_OPTION);
    return names;
}

std::vector<OutputName> every_name(const RunOutputs& outputs) {
    std::vector<OutputName> names = written_names(outputs);
    names.insert(names.end(), outputs.unwritten.begin(), outputs.unwritten.end());
    return names;
}

// The events file is always added to the written names, so at least one written entry exists and
// std::prev never steps before the start.
const ResolvedOutput& ResolvedOutputs::events() const {
    const auto written_end =
        std::find_if(names.begin(), names.end(), [](const ResolvedOutput& n) { return !n.written; });
    return *std::prev(written_end);
}

ResolvedOutputs resolve_output_names(const RunOutputs& outputs) {
    ResolvedOutputs resolved;
    const std::size_t written = written_names(outputs).size();
    for (OutputName& name : every_name(outputs)) {
        util::ResolvedName file = util::resolve_name(name.path);
        // An entry counts as written when its index is below the written count: 3 written and 2
        // unwritten names give true, true, true, false, false.
        const bool is_written = resolved.names.size() < written;
        resolved.names.push_back({std::move(name), std::move(file), is_written});
    }
    return resolved;
}

std::optional<parallel::StageThread> start_removing_earlier_outputs(const RunOutputs& outputs) {
    // The UnfinishedFile beside each path keeps it listed as unfinished until the removal is done;
    // clearing the vector after removal ends those listings.
    auto earlier = std::make_shared<std::vector<std::pair<std::filesystem::path, util::UnfinishedFile>>>();
    for (const OutputName& name : written_names(outputs)) {
        if (util::BufferedFile::may_remove_earlier(name.path)) earlier->emplace_back(name.path, name.path);
    }
    if (earlier->empty()) return std::nullopt;
    // The lambda holds its own shared_ptr, so the list lives as long as the thread still needs it.
    const auto remove_all = [earlier] {
        for (const auto& [path, listed] : *earlier) util::BufferedFile::remove_earlier(path);
        earlier->clear();
    };
    try {
        return parallel::StageThread(remove_all);
    } catch (const util::StopError&) {
        remove_all();  // no thread could start: the run stops, without the earlier files
        throw;
    }
}

void list_unwritten_outputs_for_failure(const RunOutputs& outputs) {
    auto listed = std::make_shared<std::vector<util::UnfinishedFile>>();
    for (const OutputName& name : outputs.unwritten) {
        // The same may_remove_earlier rule as for the written names, so a file that would be
        // written through stays off the list.
        if (util::BufferedFile::may_remove_earlier(name.path)) listed->emplace_back(name.path);
    }
    // Nothing is kept when no name qualifies.
    if (!listed->empty()) util::keep_until_exit(std::move(listed));
}

}  // namespace tessaly::bam_scanner
