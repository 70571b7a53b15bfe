#include "bam_scanner/output_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "bam_scanner/failing_writer.hpp"
#include "bam_scanner/transcript_writer.hpp"
#include "util/buffered_file.hpp"
#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace detail {

int output_creation_error(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        // An existing file is truncated in place: its own permission counts,
        // whatever its folder's (a writable file in a read-only folder).
        if (S_ISDIR(status.st_mode)) return EISDIR;
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (::stat(folder.c_str(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace detail

namespace {

// Stops with `message` and the reason when no file can be created at `path`.
void check_one(const std::filesystem::path& path, const std::string& message) {
    if (const int error = detail::output_creation_error(path)) {
        util::stop(message + ": " + util::os_error_text(error));
    }
}

}  // namespace

// The per-breakpoint file lies in the events file's folder and the clusters
// file in the segments file's: checking those covers them.
void check_output_folders(const RunOutputs& outputs) {
    if (outputs.failing_transcripts) {
        if (const int error = detail::output_creation_error(*outputs.failing_transcripts)) {
            util::stop(FailingWriter::create_failure(error));  // names the reason itself
        }
    }
    if (outputs.transcripts)
        check_one(*outputs.transcripts, transcripts_create_failure(*outputs.transcripts));
    check_one(outputs.events, util::BufferedFile::create_failure(outputs.events));
    if (outputs.unannotated)
        check_one(*outputs.unannotated, util::BufferedFile::create_failure(*outputs.unannotated));
}

}  // namespace tessaly::bam_scanner
