/*
 * Identifies a path by its own device and inode when it exists, by its folder's plus its name when
 * only the folder exists, and else by its absolute, lexically normal text.
 */
#include "util/file_identity.hpp"

#include <sys/stat.h>

#include <system_error>

namespace tessaly::util {

FileIdentity identify_file(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        const bool special = !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
        return {special ? FileIdentity::Kind::Special : FileIdentity::Kind::File, status.st_dev, status.st_ino, {}};
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // A path with no file name, such as one ending in a slash, goes to the text form.
    if (path.has_filename() && ::stat(folder.c_str(), &status) == 0) {
        return {FileIdentity::Kind::Place, status.st_dev, status.st_ino, path.filename().native()};
    }
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
    return {FileIdentity::Kind::Text, 0, 0, absolute.lexically_normal().native()};
}

}  // namespace tessaly::util
