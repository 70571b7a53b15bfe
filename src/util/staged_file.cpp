#include "util/staged_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace tessaly::util {

namespace {

// Different temporary names to try when one is taken (left by a process of
// the same number that was killed).
constexpr int NAME_ATTEMPTS = 100;

std::filesystem::path temporary_name_of(const std::filesystem::path& target, int attempt) {
    const std::string suffix =
        attempt == 0 ? fmt::format(".tmp-{}", ::getpid()) : fmt::format(".tmp-{}-{}", ::getpid(), attempt);
    return target.native() + suffix;
}

// Whether `text` is a number as this program prints one (decimal, no sign,
// no leading zero) from 1 to `largest`.
bool is_printed_number(std::string_view text, unsigned long largest) {
    if (text.empty() || text.size() > 10 || text.front() == '0') return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value <= largest;
}

// The largest process id of this system.
unsigned long largest_process_id() {
    unsigned long limit = 0;
    if (FILE* file = std::fopen("/proc/sys/kernel/pid_max", "re")) {
        if (std::fscanf(file, "%lu", &limit) != 1) limit = 0;
        std::fclose(file);
    }
    // The file holds the number at which ids wrap around; without it, the
    // most any Linux system allows.
    return limit > 1 ? limit - 1 : (1UL << 22);
}

// Where the temporary suffix (".tmp-PID" or ".tmp-PID-N", PID up to
// `largest_pid`) of a temporary name that this program makes starts in
// `name`; npos when it has none. Neither PID nor N holds a ".", so the last
// ".tmp-" is the only one that can start it.
std::size_t temporary_suffix_start(std::string_view name, unsigned long largest_pid) {
    constexpr std::string_view MARK = ".tmp-";
    const std::size_t mark = name.rfind(MARK);
    if (mark == std::string_view::npos) return std::string_view::npos;
    const std::string_view rest = name.substr(mark + MARK.size());
    const std::size_t dash = rest.find('-');
    if (!is_printed_number(rest.substr(0, dash), largest_pid)) return std::string_view::npos;
    if (dash != std::string_view::npos && !is_printed_number(rest.substr(dash + 1), NAME_ATTEMPTS - 1)) {
        return std::string_view::npos;
    }
    return mark;
}

// Whether `name` is "TARGET.tmp-PID" or "TARGET.tmp-PID-N", a temporary name
// that this program makes for `target_name` (PID up to `largest_pid`).
bool is_temporary_name(std::string_view name, std::string_view target_name, unsigned long largest_pid) {
    return name.starts_with(target_name) && temporary_suffix_start(name, largest_pid) == target_name.size();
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
        std::filesystem::path temporary = temporary_name_of(target, attempt);
        std::optional<BufferedFile> file;
        std::optional<UnfinishedFile> listed = UnfinishedFile::make(temporary, [&] {
            if (auto made = BufferedFile::create_new(temporary, error)) file.emplace(std::move(*made));
            return file.has_value();
        });
        if (listed) return StagedFile(std::move(target), std::move(temporary), std::move(*file), std::move(listed));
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

std::filesystem::path StagedFile::temporary_name(const std::filesystem::path& target) {
    return temporary_name_of(target, 0);
}

std::optional<std::filesystem::path> StagedFile::target_of_temporary(const std::filesystem::path& name) {
    const std::string file_name = name.filename().native();
    const std::size_t suffix = temporary_suffix_start(file_name, largest_process_id());
    if (suffix == 0 || suffix == std::string::npos) return std::nullopt;
    return name.parent_path() / file_name.substr(0, suffix);
}

void StagedFile::remove_stale_temporaries(const ResolvedName& target, const std::vector<FileIdentity>& keep) {
    const std::filesystem::path folder = folder_of(target.path);
    const std::string target_name = target.path.filename().native();
    const unsigned long largest_pid = largest_process_id();
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_temporary_name(entry->d_name, target_name, largest_pid)) continue;
        struct stat status {};
        if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        if (std::find(keep.begin(), keep.end(), resolve_name(folder / entry->d_name).identity) != keep.end()) continue;
        (void)::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

StagedFile::~StagedFile() {
    if (!temporary_.empty()) (void)::unlink(temporary_.c_str());
}

int StagedFile::publish(AtName at_name) {
    if (temporary_.empty()) return 0;
    const int error = at_name == AtName::Replace ? (::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno)
                                                 : rename_keeping_target(temporary_, target_);
    if (error != 0) return error;
    temporary_.clear();
    listed_.reset();
    return 0;
}

}  // namespace tessaly::util
