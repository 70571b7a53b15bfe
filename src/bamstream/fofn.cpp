/*
 * Expands a list of inputs into alignment names, one round at a time. Each round replaces every
 * entry not ending in ".bam" with the lines of the file it names, and rounds go on while any entry
 * ends in ".fofn". `read_list` opens a file and returns its lines together with its device and
 * inode. Each entry carries the chain of list identities it came through, so a list met again in
 * its own chain stops the run. A failure to open or read a file, or a line that is not UTF-8, also
 * stops the run.
 */
#include "bamstream/fofn.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <string>

#include "bamstream/fofn_open.hpp"
#include "util/debug_form.hpp"
#include "util/os_error.hpp"
#include "util/stop.hpp"

namespace tessaly::bamstream {
namespace {

// Tested on the bytes: a byte that is not UTF-8 never hides an ASCII ending.
bool is_list_name(const std::filesystem::path& name) { return name.native().ends_with(".fofn"); }
// The test is case-sensitive, so "x.BAM" is not an alignment name and is read as a list.
bool is_alignment_name(const std::filesystem::path& name) { return name.native().ends_with(".bam"); }

[[noreturn]] void stop_unreadable(const std::string& error) { util::stop("Invalid UTF-8 line in fofn file: " + error); }

// A file of the operating system, closed at the end of the scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // A failed open leaves a negative descriptor, which is not closed.
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// Identity of a list file, so that a cycle is found whatever the spelling.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

// `pending` carries an unfinished line from one read into the next, so a line may span chunk
// boundaries.
std::vector<std::filesystem::path> read_lines(int fd) {
    std::vector<std::string> lines;
    std::string pending;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            stop_unreadable(util::os_error_debug(errno));
        }
        if (got == 0) break;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t start = 0;
        // A carriage return right before a line feed is dropped: "a\r\n\nb" gives "a", "" and "b".
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::size_t end = nl;
            if (end > start && pending[end - 1] == '\r') --end;
            lines.emplace_back(pending, start, end - start);
        }
        pending.erase(0, start);
    }
    // A last line without a line feed is kept. A file ending in "\n" adds no empty line, and an
    // empty file gives no lines.
    if (!pending.empty()) {
        if (pending.back() == '\r') pending.pop_back();
        lines.push_back(std::move(pending));
    }
    // UTF-8 is checked only after the whole file is read, so any invalid line stops the run before
    // any lines are returned.
    for (const auto& line : lines) {
        if (!util::is_valid_utf8(line)) {
            stop_unreadable("Custom { kind: InvalidData, error: \"stream did not contain valid UTF-8\" }");
        }
    }
    return {std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end())};
}

// The lines of the list file `entry`, with the file's identity.
std::vector<std::filesystem::path> read_list(const std::filesystem::path& entry, FileId* id) {
    FileDescriptor file(::open(entry.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) stop_fofn_open_failure(errno);
    struct stat status {};
    // The identity is filled in only when asked for and `fstat` succeeds; otherwise `*id` keeps
    // the value the caller gave it.
    if (id && ::fstat(file.get(), &status) == 0) *id = {status.st_dev, status.st_ino};
    return read_lines(file.get());
}

// An entry with the list files it came from.
struct Entry {
    std::filesystem::path name;
    // All lines of one list share a single chain. Each list read gets a new copy, so sibling lists
    // never see each other's identities, and a list named from two sibling lists is read twice
    // without stopping.
    std::shared_ptr<const std::vector<FileId>> ancestors;
};

}  // namespace

std::vector<std::filesystem::path> sub_fofn_reduce(const std::filesystem::path& entry) {
    // Any name not ending in ".bam" is read as a list, even one without ".fofn".
    if (is_alignment_name(entry)) return {entry};
    return read_list(entry, nullptr);
}

std::vector<std::filesystem::path> fofn_reduce(const std::filesystem::path& name,
                                               std::vector<std::filesystem::path>* lists) {
    // A name ending in neither ".fofn" nor ".bam" is returned unchanged, since no round runs.
    std::vector<Entry> entries{{name, std::make_shared<const std::vector<FileId>>()}};
    const auto has_list = [&] {
        return std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return is_list_name(e.name); });
    };
    while (has_list()) {
        std::vector<Entry> next;
        for (auto& entry : entries) {
            if (is_alignment_name(entry.name)) {
                next.push_back(std::move(entry));
                continue;
            }
            FileId id{};
            auto lines = read_list(entry.name, &id);
            // The list is recorded before the cycle check, so a list that repeats appears in
            // `lists` a second time.
            if (lists) lists->push_back(entry.name);
            // Example: a.fofn names b.fofn, and b.fofn names a.fofn. Lines of a carry [a], lines
            // of b carry [a,b], and reading a again finds a in [a,b].
            if (std::find(entry.ancestors->begin(), entry.ancestors->end(), id) != entry.ancestors->end()) {
                util::stop("fofn input lists itself: " + util::debug_string(entry.name));
            }
            auto chain = std::make_shared<std::vector<FileId>>(*entry.ancestors);
            chain->push_back(id);
            for (auto& line : lines) next.push_back({std::move(line), chain});
        }
        entries = std::move(next);
    }
    std::vector<std::filesystem::path> names;
    names.reserve(entries.size());
    for (auto& entry : entries) names.push_back(std::move(entry.name));
    return names;
}

}  // namespace tessaly::bamstream
