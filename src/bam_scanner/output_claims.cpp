#include "bam_scanner/output_claims.hpp"

#include <cerrno>

#include <fmt/format.h>

#include "bamstream/url.hpp"
#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/name_locks.hpp"
#include "util/os_error.hpp"
#include "util/staged_file.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

bool is_local_file(const std::filesystem::path& name) {
    return name != "-" && name != "/dev/stdin" && !bamstream::normalise_url(name.native());
}

std::string described(const OutputName& name) {
    return fmt::format("{} {} ({})", name.file, util::debug_string(name.path), name.option);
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

std::vector<LocalInput> local_inputs(const cli::Settings& settings, const InputNames& names) {
    std::vector<LocalInput> inputs;
    const std::filesystem::path& annotation = settings.reference_gtf_fn;
    inputs.push_back({annotation, fmt::format("the annotation {} (-g/--gtf)", util::debug_string(annotation)),
                      util::identify_file(annotation)});
    for (const std::filesystem::path& name : names.inputs) {
        if (!is_local_file(name)) continue;
        inputs.push_back({name, fmt::format("the input {}", util::debug_string(name)), util::identify_file(name)});
    }
    for (const std::filesystem::path& list : names.lists) {
        inputs.push_back(
            {list, fmt::format("the list of inputs {}", util::debug_string(list)), util::identify_file(list)});
    }
    return inputs;
}

void check_output_names(const RunOutputs& outputs, const std::vector<LocalInput>& inputs) {
    const std::vector<OutputName> names = every_name(outputs);
    std::vector<util::FileIdentity> identities;
    for (const OutputName& name : names) identities.push_back(util::identify_file(name.path));
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Writing to a device or a pipe (/dev/null) harms nothing there.
        if (identities[i].kind == util::FileIdentity::Kind::Special) continue;
        for (const LocalInput& input : inputs) {
            if (identities[i] != input.identity) continue;
            util::stop(fmt::format("The {} names {}: an output must never be an input; give it another name",
                                   described(names[i]), input.description));
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (identities[i] != identities[j]) continue;
            util::stop(fmt::format("The {} and the {} name one file; give each output a name of its own",
                                   described(names[j]), described(names[i])));
        }
    }
}

void claim_output_names(const RunOutputs& outputs, const std::vector<LocalInput>& inputs) {
    const std::size_t written = written_names(outputs).size();
    const std::vector<OutputName> names = every_name(outputs);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const OutputName& name = names[i];
        const util::NameLockResult lock = util::lock_name(name.path);
        using Outcome = util::NameLockResult::Outcome;
        if (lock.outcome == Outcome::Taken || lock.outcome == Outcome::NotNeeded) continue;
        // A name the run does not write needs its lock only where an earlier
        // file could be: not in a missing folder, not past the longest name.
        if (lock.outcome == Outcome::Failed && (nothing_to_lock(lock.error) || i >= written)) continue;
        if (lock.outcome == Outcome::Failed && goes_without_lock(lock.error)) {
            TLOG_WARN("The output name {} is not locked ({}): another run could write it at the same time",
                      util::debug_string(name.path), util::os_error_text(lock.error));
            continue;
        }
        util::stop(util::lock_refusal(name.path, lock));
    }
    std::vector<util::FileIdentity> kept;
    for (const LocalInput& input : inputs) kept.push_back(input.identity);
    util::StagedFile::remove_stale_temporaries(outputs.events, kept);
}

}  // namespace tessaly::bam_scanner
