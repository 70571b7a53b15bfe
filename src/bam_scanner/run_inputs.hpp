#pragma once
// The files a run of `discover` reads, found before it touches anything, so
// that the run can refuse an output that is one of them: first by what their
// names lead to, before any input is opened (opening a FIFO waits for its
// writer), then by what was opened.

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

// The files the run reads by what their names lead to: the annotation, the
// lists of inputs, every alignment input that names a file of this machine,
// and standard input. Stops when the annotation may not be read, is a folder
// or is the pipe or device on standard input that an alignment input reads;
// touches and opens nothing (an input that is not there is found when it is
// opened).
[[nodiscard]] std::vector<LocalInput> named_inputs(const cli::Settings& settings, const InputNames& names);

// Adds what the opened inputs read: each alignment input's open file
// (whatever its name leads to by now) and the local reference files of a
// CRAM input.
void add_opened_inputs(std::vector<LocalInput>& inputs, const OpenedInputs& opened);

// The stop message for an annotation that cannot be loaded.
[[nodiscard]] std::string annotation_failure(const annotation::LoadError& error);

}  // namespace tessaly::bam_scanner
