#include "bam_scanner/output_claims.hpp"

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/name_locks.hpp"
#include "util/os_error.hpp"
#include "util/staged_file.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

std::string described(const OutputName& name) {
    return fmt::format("{} {} ({})", name.file, util::debug_string(name.path), name.option);
}

// Writing to a device that is no input (/dev/null) harms nothing there, from
// any name.
bool is_device(const util::FileIdentity& identity) { return identity.kind == util::FileIdentity::Kind::Device; }

// A file the run makes for one of its names, besides the output itself.
struct RunFile {
    util::FileIdentity identity;
    std::string description;  // "lock file of the transcripts file ..."
};

std::vector<RunFile> lock_and_temporary_files(const ResolvedOutputs& outputs) {
    std::vector<RunFile> files;
    for (const ResolvedOutput& output : outputs.names) {
        files.push_back({util::resolve_name(util::lock_file_name(output.file)).identity,
                         "lock file of the " + described(output.name)});
    }
    const ResolvedOutput& events = outputs.events();
    files.push_back({util::resolve_name(util::StagedFile::temporary_name(events.file.path)).identity,
                     "temporary file of the " + described(events.name)});
    return files;
}

// Failures to make a lock file that leave the name without a lock rather
// than refuse the run: the folder is closed to this process (so it creates
// and removes nothing there either), or the file system has no locks.
bool goes_without_lock(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENOLCK || error == ENOTSUP;
}

// A folder that is not there: nothing is at the name to guard (only a name
// the run does not write; the others' folders are checked before).
bool nothing_to_lock(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace

void check_output_names(const ResolvedOutputs& outputs, const std::vector<LocalInput>& inputs) {
    const std::vector<ResolvedOutput>& names = outputs.names;
    const std::vector<RunFile> run_files = lock_and_temporary_files(outputs);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const util::FileIdentity& identity = names[i].file.identity;
        // An input device too: writing would overwrite what is read.
        for (const LocalInput& input : inputs) {
            if (identity != input.identity) continue;
            util::stop(fmt::format("The {} names {}: an output must never be an input; give it another name",
                                   described(names[i].name), input.description));
        }
        if (is_device(identity)) continue;
        for (std::size_t j = 0; j < i; ++j) {
            if (identity != names[j].file.identity) continue;
            util::stop(fmt::format("The {} and the {} name one file; give each output a name of its own",
                                   described(names[j].name), described(names[i].name)));
        }
        for (const RunFile& run_file : run_files) {
            if (identity != run_file.identity) continue;
            util::stop(
                fmt::format("The {} is the {}; give it another name", described(names[i].name), run_file.description));
        }
    }
    // A lock file is made and removed, a temporary file written and renamed.
    for (const RunFile& run_file : run_files) {
        for (const LocalInput& input : inputs) {
            if (run_file.identity != input.identity) continue;
            util::stop(fmt::format("The {} is {}: a run never writes or removes an input; give the output another name",
                                   run_file.description, input.description));
        }
    }
}

void claim_output_names(const ResolvedOutputs& outputs, const std::vector<LocalInput>& inputs) {
    using Outcome = util::NameLockResult::Outcome;
    bool events_locked = false;
    for (const ResolvedOutput& output : outputs.names) {
        const util::NameLockResult lock = util::lock_name(output.file);
        if (&output == &outputs.events()) events_locked = lock.outcome == Outcome::Taken;
        if (lock.outcome == Outcome::Taken || lock.outcome == Outcome::NotNeeded) continue;
        // A name the run does not write needs its lock only where an earlier
        // file could be: not in a missing folder, not past the longest name.
        if (lock.outcome == Outcome::Failed && (nothing_to_lock(lock.error) || !output.written)) continue;
        if (lock.outcome == Outcome::Failed && goes_without_lock(lock.error)) {
            TLOG_WARN("The output name {} is not locked ({}): another run could write it at the same time",
                      util::debug_string(output.name.path), util::os_error_text(lock.error));
            continue;
        }
        util::stop(util::lock_refusal(output.name.path, lock));
    }
    // Without the lock, a temporary file there may be a live run's.
    if (!events_locked) return;
    std::vector<util::FileIdentity> kept;
    for (const LocalInput& input : inputs) kept.push_back(input.identity);
    util::StagedFile::remove_stale_temporaries(outputs.events().file, kept);
}

}  // namespace tessaly::bam_scanner
