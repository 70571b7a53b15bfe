#include "util/staged_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace tessaly::util {

namespace {

// Different temporary names to try when one is taken (left by a process of
// the same number that was killed).
constexpr int NAME_ATTEMPTS = 100;

// The target's name and ".tmp-PID", cut to the longest name a folder holds.
std::filesystem::path temporary_name(const std::filesystem::path& target, int attempt) {
    const std::string suffix =
        attempt == 0 ? fmt::format(".tmp-{}", ::getpid()) : fmt::format(".tmp-{}-{}", ::getpid(), attempt);
    std::string name = target.native();
    const std::size_t name_start = name.rfind('/') + 1;  // 0 without a folder
    name.resize(std::min(name.size(), name_start + NAME_MAX - suffix.size()));
    return name + suffix;
}

// rename without replacing: where the file system cannot do that in one step
// (NFS), a second name made with link, which never replaces either, then the
// temporary one removed.
int rename_keeping_target(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    (void)::unlink(from.c_str());
    return 0;
}

}  // namespace

StagedFile::StagedFile(std::filesystem::path target, std::filesystem::path temporary, BufferedFile file,
                       std::optional<UnfinishedFile> listed)
    : target_(std::move(target)),
      temporary_(std::move(temporary)),
      file_(std::move(file)),
      listed_(std::move(listed)) {}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      file_(std::move(other.file_)),
      listed_(std::move(other.listed_)) {}

std::optional<StagedFile> StagedFile::create(std::filesystem::path target, int& error) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::filesystem::path temporary = temporary_name(target, attempt);
        // Listed before it exists: a signal between its creation and the
        // listing would leave it behind.
        UnfinishedFile listed(temporary);
        auto file = BufferedFile::create_new(temporary, error);
        if (file) return StagedFile(std::move(target), std::move(temporary), std::move(*file), std::move(listed));
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;  // error is EEXIST
}

std::optional<StagedFile> StagedFile::create_or_open(std::filesystem::path target, int& error) {
    struct stat status {};
    if (::lstat(target.c_str(), &status) != 0) return create(std::move(target), error);
    auto file = BufferedFile::create(target, error);
    if (!file) return std::nullopt;
    return StagedFile(std::move(target), {}, std::move(*file), std::nullopt);
}

StagedFile::~StagedFile() {
    if (!temporary_.empty()) (void)::unlink(temporary_.c_str());
}

int StagedFile::publish(AtName at_name) {
    if (temporary_.empty()) return 0;
    const int error = at_name == AtName::Replace
                          ? (::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno)
                          : rename_keeping_target(temporary_, target_);
    if (error != 0) return error;
    temporary_.clear();
    listed_.reset();
    return 0;
}

}  // namespace tessaly::util
