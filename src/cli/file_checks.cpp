/*
 * Filesystem checks made before a subcommand starts work: two existence tests built on stat and
 * lstat, and a check that logs the named file or ends the process with the no-input status.
 */
#include "cli/file_checks.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::cli {

bool something_exists_at(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows symbolic links, so a dangling link reads as absent; any failure, a parent
    // directory that cannot be searched included, also gives false.
    return ::stat(path.c_str(), &status) == 0;
}

bool name_is_taken(const std::filesystem::path& path) {
    struct stat status {};
    // lstat reads the link itself, so a link counts here even when its target is missing.
    return ::lstat(path.c_str(), &status) == 0;
}

void check_file_exists(std::string_view log_target, std::string_view description, const std::filesystem::path& path) {
    using logging::Level;
    if (!something_exists_at(path)) {
        // The message is only formatted when this target logs errors.
        if (logging::enabled(Level::Error, log_target)) {
            logging::write(Level::Error, log_target,
                           fmt::format("{} does not exist: \"{}\"", description, util::display_path(path)));
        }
        // Ends the process at once, so the info record below is never written for a missing file.
        util::exit_process(util::ExitStatus::NoInput);
    }
    if (logging::enabled(Level::Info, log_target)) {
        logging::write(Level::Info, log_target, fmt::format("{}: \"{}\"", description, util::display_path(path)));
    }
}

}  // namespace tessaly::cli
