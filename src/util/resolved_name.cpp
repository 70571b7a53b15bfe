#include "util/resolved_name.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace tessaly::util {

namespace {

// As many links as the system follows in one name before it gives up (ELOOP).
constexpr int MAX_LINKS = 40;

FileIdentity identity_of(const struct stat& status) {
    FileIdentity::Kind kind = FileIdentity::Kind::File;
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) kind = FileIdentity::Kind::Pipe;
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) kind = FileIdentity::Kind::Device;
    return {kind, status.st_dev, status.st_ino, {}};
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// `name` with every symbolic link at its end replaced by what it points to.
std::filesystem::path end_of_links(const std::filesystem::path& name) {
    std::filesystem::path path = name;
    for (int hop = 0; hop < MAX_LINKS; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX), '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) > target.size()) break;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? std::filesystem::path(target) : folder_of(path) / target;
    }
    return path;
}

}  // namespace

std::filesystem::path folder_of(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : ".";
}

ResolvedName resolve_name(const std::filesystem::path& name) {
    const std::filesystem::path end = end_of_links(name);
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0) {
        // A link of the system's own (/dev/stdin, /proc/self/fd/N) may point
        // to something that is no name, such as "pipe:[1234]".
        struct stat at_end {};
        const bool end_is_the_file = ::stat(end.c_str(), &at_end) == 0 && same_file(at_end, status);
        return {end_is_the_file ? end : name, identity_of(status)};
    }
    // Nothing there (or only dangling links): the place a file would be made.
    if (end.has_filename() && ::stat(folder_of(end).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return {end, {FileIdentity::Kind::Place, status.st_dev, status.st_ino, end.filename().native()}};
    }
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(end, ignored);
    return {end, {FileIdentity::Kind::Text, 0, 0, absolute.lexically_normal().native()}};
}

std::optional<FileIdentity> identify_descriptor(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::nullopt;
    return identity_of(status);
}

}  // namespace tessaly::util
