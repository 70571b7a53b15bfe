#pragma once
// The files one run of `discover` writes, named from the settings before
// anything is read: the stages that run are those whose files are named here.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/settings.hpp"
#include "parallel/stage_thread.hpp"
#include "util/resolved_name.hpp"

namespace tessaly::bam_scanner {

// A name a run writes or removes, with what it is, for messages.
struct OutputName {
    std::filesystem::path path;
    std::string_view file;    // "events file", "transcripts file", ...
    std::string_view option;  // the option it is named from
};

// The files a run writes, in the order it creates them; an absent one is not
// written by this run.
struct RunOutputs {
    std::optional<std::filesystem::path> failing_transcripts;  // with --failing-transcripts
    std::optional<std::filesystem::path> transcripts;          // at info level
    std::filesystem::path events;                              // always
    std::optional<std::filesystem::path> breakpoints;          // at info level
    // The novel-exon stage's files: with novel exon discovery or at info level.
    std::optional<std::filesystem::path> unannotated;
    std::optional<std::filesystem::path> clusters;
    // The side files that the settings name but this run does not write (the
    // files of info level below it, the set-aside transcripts without
    // --failing-transcripts): a run that fails removes what an earlier run
    // left there.
    std::vector<OutputName> unwritten;
};

// Names the files of a run; `side_files` tells whether the run writes the
// files of info level. Stops when the per-breakpoint name, or the
// unannotated-segments name of a run that writes it, names a folder, or when
// the events or clusters file cannot be named from it (a name that is
// exactly "bed"). Touches no file.
[[nodiscard]] RunOutputs name_run_outputs(const cli::Settings& settings, bool side_files);

// The names the run writes, the events file last.
[[nodiscard]] std::vector<OutputName> written_names(const RunOutputs& outputs);
// The names the run writes, then those it removes only when it fails.
[[nodiscard]] std::vector<OutputName> every_name(const RunOutputs& outputs);

// A name the run writes or removes, with the file it leads to.
struct ResolvedOutput {
    OutputName name;
    util::ResolvedName file;
    bool written = false;  // else removed only when the run fails
};

// Every name of `every_name`, resolved once, before the run touches
// anything, for every check and lock on the run's outputs.
struct ResolvedOutputs {
    std::vector<ResolvedOutput> names;  // as `every_name`: the written ones first, the events file last among them

    [[nodiscard]] const ResolvedOutput& events() const;
};

[[nodiscard]] ResolvedOutputs resolve_output_names(const RunOutputs& outputs);

// Removes what an earlier run left at the names of `outputs`, so that a run
// that fails or is interrupted leaves none of an earlier run's files beside
// its own. Only a regular file with no other name, that this process may
// write, goes (util::BufferedFile::remove_earlier); anything else stays, to
// be written through as it is. The files are removed on the thread returned
// (none when there is nothing to remove), to be joined before any output is
// created: removing hundreds of megabytes takes a while, which the start of
// the run hides. Until it is done they are listed as unfinished files
// (util/unfinished_files.hpp), so that a stop or a signal before then
// removes them all the same.
[[nodiscard]] std::optional<parallel::StageThread> start_removing_earlier_outputs(const RunOutputs& outputs);

// The earlier files at the `unwritten` names, by the same rule: listed as
// unfinished files until the process ends, so that a run that fails or is
// interrupted removes them too. A run that succeeds leaves them as they are.
void list_unwritten_outputs_for_failure(const RunOutputs& outputs);

}  // namespace tessaly::bam_scanner
