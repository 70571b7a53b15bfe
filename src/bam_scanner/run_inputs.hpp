#pragma once
// The files a run of `discover` reads, resolved before it touches anything:
// a missing or unreadable input ends the run while every file is as it was,
// and each input's identity lets the run refuse an output that is one.

#include <string>
#include <vector>

#include "annotation/load_error.hpp"
#include "bam_scanner/inputs.hpp"
#include "cli/settings.hpp"
#include "util/resolved_name.hpp"

namespace tessaly::bam_scanner {

// A file the run reads, which no output may be.
struct LocalInput {
    std::string description;  // "the annotation \"genes.gtf\" (-g/--gtf)"
    util::FileIdentity identity;
};

// The annotation, the lists of inputs and every input that is a file of this
// machine: a local file by its name, a "file:" URL's file, and standard
// input when it is a file or a pipe. Stops, with the message that opening it
// would give, at an input that is not there or that this process may not
// read.
[[nodiscard]] std::vector<LocalInput> resolve_run_inputs(const cli::Settings& settings, const InputNames& names);

// The stop message for an annotation that cannot be loaded.
[[nodiscard]] std::string annotation_failure(const annotation::LoadError& error);

}  // namespace tessaly::bam_scanner
