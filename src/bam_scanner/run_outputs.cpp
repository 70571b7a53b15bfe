#include "bam_scanner/run_outputs.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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

std::filesystem::path with_suffix(const std::filesystem::path& prefix, std::string_view suffix) {
    return std::filesystem::path(prefix.native() + std::string(suffix));
}

// Stops when `name` names a folder, by its form or by what is there: the
// files named after it would land beside the folder ("out/" gives
// "out.groups.bed"), or the run would stop once it came to write it.
void refuse_folder(const std::filesystem::path& name, std::string_view what, std::string_view option) {
    std::error_code ignored;
    if (util::ends_as_folder(name) || std::filesystem::is_directory(name, ignored)) {
        util::stop(fmt::format("The {} name {} names a folder; {} needs the name of a file", what,
                               util::debug_string(name), option));
    }
}

// Every file of `outputs`, the events file last.
std::vector<std::filesystem::path> written_names(const RunOutputs& outputs) {
    std::vector<std::filesystem::path> names;
    for (const auto* name : {&outputs.failing_transcripts, &outputs.transcripts, &outputs.breakpoints,
                             &outputs.unannotated, &outputs.clusters}) {
        if (*name) names.push_back(**name);
    }
    names.push_back(outputs.events);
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
    refuse_folder(settings.breakpoint_bed, "per-breakpoint file", "-B/--breakpoints");
    outputs.events = util::events_path_for(settings.breakpoint_bed);
    if (side_files) outputs.breakpoints = settings.breakpoint_bed;
    if (side_files || settings.novel_exon_discovery) {
        refuse_folder(settings.unannotated_bed, "unannotated-segments file", "-u/--unannotated_bed");
        outputs.clusters = clusters_path(settings.unannotated_bed);
        outputs.unannotated = settings.unannotated_bed;
    }
    return outputs;
}

std::optional<parallel::StageThread> start_removing_earlier_outputs(const RunOutputs& outputs) {
    auto earlier = std::make_shared<std::vector<std::pair<std::filesystem::path, util::UnfinishedFile>>>();
    for (const auto& name : written_names(outputs)) {
        if (util::BufferedFile::may_remove_earlier(name)) earlier->emplace_back(name, name);
    }
    if (earlier->empty()) return std::nullopt;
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

void list_unwritten_outputs_for_failure(const cli::Settings& settings, const RunOutputs& outputs) {
    std::vector<std::filesystem::path> names{with_suffix(settings.output_prefix, ".other.transcripts"),
                                             with_suffix(settings.output_prefix, ".transcripts"),
                                             settings.breakpoint_bed, settings.unannotated_bed};
    if (!outputs.unannotated) {
        try {
            names.push_back(clusters_path(settings.unannotated_bed));
        } catch (const util::StopError&) {
            // a name no clusters file can be named from ("bed"): none to remove
        }
    }
    const std::vector<std::filesystem::path> written = written_names(outputs);
    auto listed = std::make_shared<std::vector<util::UnfinishedFile>>();
    for (const auto& name : names) {
        if (std::find(written.begin(), written.end(), name) == written.end() &&
            util::BufferedFile::may_remove_earlier(name)) {
            listed->emplace_back(name);
        }
    }
    if (!listed->empty()) util::keep_until_exit(std::move(listed));
}

}  // namespace tessaly::bam_scanner
