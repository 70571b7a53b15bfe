#pragma once
// What a run checks and takes before it touches a file, so that it never
// loses a file that is not its own: its output names name none of its inputs
// and no two of them one file, and no other run writes them meanwhile.

#include <filesystem>
#include <string>
#include <vector>

#include "bam_scanner/inputs.hpp"
#include "bam_scanner/run_outputs.hpp"
#include "cli/settings.hpp"
#include "util/file_identity.hpp"

namespace tessaly::bam_scanner {

// A file the run reads, which no output may be.
struct LocalInput {
    std::filesystem::path path;
    std::string description;  // "the annotation \"genes.gtf\" (-g/--gtf)"
    util::FileIdentity identity;
};

// The annotation, the inputs and the lists of inputs that are files of this
// machine (standard input and URLs are not).
[[nodiscard]] std::vector<LocalInput> local_inputs(const cli::Settings& settings, const InputNames& names);

// Stops when a name the run writes or removes (`every_name`) names one of
// `inputs` or the same file as another of these names: by the same text
// once normalised, or by any link to the same file.
void check_output_names(const RunOutputs& outputs, const std::vector<LocalInput>& inputs);

// Takes the lock of every name the run writes or removes
// (util/name_locks.hpp) and removes the temporary events files that killed
// runs left (never one of `inputs`). Stops when another run holds one of the
// names. A name whose lock file cannot be made for lack of permission (a
// file written through in a folder closed to this process) or where the file
// system has no locks is written without one.
void claim_output_names(const RunOutputs& outputs, const std::vector<LocalInput>& inputs);

}  // namespace tessaly::bam_scanner
