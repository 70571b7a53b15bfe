#pragma once
// The check, made before anything is read, that every output file of a run
// can be created or written: a run that would stop at one of its outputs
// after reading millions of records stops at once instead.

#include <filesystem>

#include "bam_scanner/run_outputs.hpp"

namespace tessaly::bam_scanner {

// Stops when a file of `outputs` could not be created or written where its
// name leads (`resolved`): its name is a loop of symbolic links or a chain
// of them too long for the system to follow; its folder does not exist, is
// no folder, or this process may not write and search it; a file that is
// there may not be written; its name, or the events file's temporary name,
// is longer than its folder holds. The message is the one
// the file's writer would stop with, followed by the system's reason.
// Nothing is created, truncated or written.
void check_output_folders(const RunOutputs& outputs, const ResolvedOutputs& resolved);

namespace detail {
// ELOOP when the system cannot follow the symbolic links of `path` to their
// end (a loop, or more links than it follows in one name), else 0.
[[nodiscard]] int link_chain_error(const std::filesystem::path& path);
// 0 when a file can be created at `path` (or, when one exists there, written
// over), else the errno value that says why not.
[[nodiscard]] int output_creation_error(const std::filesystem::path& path);
// 0 when `path` is short enough for its folder and the system, else
// ENAMETOOLONG.
[[nodiscard]] int name_length_error(const std::filesystem::path& path);
}  // namespace detail

}  // namespace tessaly::bam_scanner
