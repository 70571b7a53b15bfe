#include "bam_scanner/output_folders.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "bam_scanner/failing_writer.hpp"
#include "bam_scanner/transcript_writer.hpp"
#include "util/buffered_file.hpp"
#include "util/os_error.hpp"
#include "util/staged_file.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace detail {

int name_length_error(const std::filesystem::path& path) {
    if (path.native().size() >= PATH_MAX) return ENAMETOOLONG;
    const long longest = ::pathconf(util::folder_of(path).c_str(), _PC_NAME_MAX);
    const std::size_t length = path.filename().native().size();
    return longest > 0 && length > static_cast<std::size_t>(longest) ? ENAMETOOLONG : 0;
}

int link_chain_error(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) != 0 && errno == ELOOP ? ELOOP : 0;
}

int output_creation_error(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        // An existing file is truncated in place: its own permission counts,
        // whatever its folder's (a writable file in a read-only folder).
        if (S_ISDIR(status.st_mode)) return EISDIR;
        return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
    const std::filesystem::path folder = util::folder_of(path);
    if (::stat(folder.c_str(), &status) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return errno;
    return name_length_error(path);
}

}  // namespace detail

namespace {

// The message the writer of `path` stops with when it cannot create it.
std::string creation_failure(const RunOutputs& outputs, const std::filesystem::path& path, int error) {
    if (path == outputs.failing_transcripts) return FailingWriter::create_failure(error);  // names the reason itself
    const std::string reason = ": " + util::os_error_text(error);
    if (path == outputs.transcripts) return transcripts_create_failure(path) + reason;
    return util::BufferedFile::create_failure(path) + reason;
}

}  // namespace

void check_output_folders(const RunOutputs& outputs, const ResolvedOutputs& resolved) {
    for (const ResolvedOutput& output : resolved.names) {
        if (!output.written) continue;
        // Where the file is made: through a dangling link, beside its target.
        int error = detail::link_chain_error(output.name.path);
        if (error == 0) error = detail::output_creation_error(output.file.path);
        if (error != 0) {
            util::stop(creation_failure(outputs, output.name.path, error));
        }
    }
    // The events file is written under a longer name first.
    if (detail::name_length_error(util::StagedFile::temporary_name(outputs.events)) != 0) {
        util::stop(creation_failure(outputs, outputs.events, ENAMETOOLONG));
    }
}

}  // namespace tessaly::bam_scanner
