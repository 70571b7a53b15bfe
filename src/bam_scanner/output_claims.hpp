#pragma once
// What a run checks and takes before it touches a file, so that it never
// loses a file that is not its own: its output names lead to none of its
// inputs, to no file of another of its outputs and to none of its own lock
// and temporary files, and no other run writes them meanwhile. Every check
// compares what the names lead to (bam_scanner::resolve_output_names), not
// how they are spelled.

#include <vector>

#include "bam_scanner/run_inputs.hpp"
#include "bam_scanner/run_outputs.hpp"

namespace tessaly::bam_scanner {

// Stops when a name the run writes or removes leads to one of `inputs` (an
// input device too), to the file of another of these names, or to the lock
// file of one of them or the events file's temporary file, and when one of
// those lock and temporary files is an input. Several names may lead to one
// device that is no input (/dev/null).
void check_output_names(const ResolvedOutputs& outputs, const std::vector<LocalInput>& inputs);

// Takes the lock of every name the run writes or removes
// (util/name_locks.hpp) and removes the temporary events files that killed
// runs left (never one of `inputs`). Stops when another run holds one of the
// names. A name whose lock file cannot be made for lack of permission (a
// file written through in a folder closed to this process) or where the file
// system has no locks is written without one.
void claim_output_names(const ResolvedOutputs& outputs, const std::vector<LocalInput>& inputs);

}  // namespace tessaly::bam_scanner
