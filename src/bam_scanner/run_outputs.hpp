#pragma once
// The files one run of `discover` writes, named from the settings before
// anything is read: the stages that run are those whose files are named here.

#include <filesystem>
#include <optional>

#include "cli/settings.hpp"
#include "parallel/stage_thread.hpp"

namespace tessaly::bam_scanner {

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
};

// Names the files of a run; `side_files` tells whether the run writes the
// files of info level. Stops when the per-breakpoint name, or the
// unannotated-segments name of a run that writes it, names a folder, or when
// the events or clusters file cannot be named from it (a name that is
// exactly "bed"). Touches no file.
[[nodiscard]] RunOutputs name_run_outputs(const cli::Settings& settings, bool side_files);

// Removes what an earlier run left at the names of `outputs`, so that a run
// that fails or is interrupted leaves none of an earlier run's files beside
// its own. Only a regular file with no other name, that this process may
// write, goes (util::BufferedFile::remove_earlier); anything else stays, to
// be written through as it is. The files are removed on the thread returned
// (none when there is nothing to remove), to be joined before any output is
// created: removing hundreds of megabytes takes a while, which the start of
// the run hides. Until it is done they are
// listed as unfinished files (util/unfinished_files.hpp), so that a stop or a
// signal before then removes them all the same.
[[nodiscard]] std::optional<parallel::StageThread> start_removing_earlier_outputs(const RunOutputs& outputs);

// The earlier files at the names this run's settings give but that it does
// not write (the side files of another log level, the set-aside transcripts
// without --failing-transcripts), by the same rule: listed as unfinished
// files until the process ends, so that a run that fails or is interrupted
// removes them too. A run that succeeds leaves them as they are.
void list_unwritten_outputs_for_failure(const cli::Settings& settings, const RunOutputs& outputs);

}  // namespace tessaly::bam_scanner
