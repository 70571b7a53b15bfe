#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "gff/byte_source.hpp"
#include "util/os_error.hpp"
#include "util/process_signals.hpp"

extern char** environ;

namespace tessaly::gff {
namespace {

// Why a child ended, as a short text.
std::string exit_description(int status) {
    if (WIFEXITED(status)) return fmt::format("xz exited with status {}", WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return fmt::format("xz was killed by signal {}", WTERMSIG(status));
    return "xz ended abnormally";
}

// The read end of a pipe from `xz -dc`. The child is always waited for: at the
// end of its output (where a failed exit becomes a read error) or, when the
// reader stops early, after the pipe has been closed.
class XzSource final : public ByteSource {
public:
    XzSource(int fd, pid_t child) : fd_(fd), child_(child) {}
    ~XzSource() override {
        if (fd_ >= 0) ::close(fd_);
        if (child_ > 0) (void)wait_child();
    }
    XzSource(const XzSource&) = delete;
    XzSource& operator=(const XzSource&) = delete;

    ReadResult read(std::span<char> into) override {
        if (!error_.empty()) return {0, error_};
        if (fd_ < 0) return {0, {}};
        for (;;) {
            const ssize_t n = ::read(fd_, into.data(), into.size());
            if (n > 0) return {static_cast<std::size_t>(n), {}};
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = util::os_error_text(errno);
            break;
        }
        ::close(fd_);
        fd_ = -1;
        const int status = wait_child();
        if (error_.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) error_ = exit_description(status);
        if (!error_.empty()) return {0, error_};
        return {0, {}};
    }

private:
    int wait_child() {
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
        return status;
    }

    int fd_;
    pid_t child_;
    std::string error_;
};

// Closes both ends of a pipe and frees spawn attributes on every path out.
struct SpawnResources {
    int pipe_fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions{};
    bool actions_ready = false;
    posix_spawnattr_t attributes{};
    bool attributes_ready = false;
    ~SpawnResources() {
        if (actions_ready) posix_spawn_file_actions_destroy(&actions);
        if (attributes_ready) posix_spawnattr_destroy(&attributes);
        for (int fd : pipe_fds)
            if (fd >= 0) ::close(fd);
    }
};

}  // namespace

OpenResult<ByteSource> open_xz(const std::filesystem::path& path) { return open_xz(path, XzErrors::Inherit); }

OpenResult<ByteSource> open_xz(const std::filesystem::path& path, XzErrors errors) {
    SpawnResources res;
    if (::pipe2(res.pipe_fds, O_CLOEXEC) != 0) return OpenError{errno, "pipe"};
    if (int rc = posix_spawn_file_actions_init(&res.actions); rc != 0) return OpenError{rc, "spawn xz"};
    res.actions_ready = true;
    int rc = posix_spawn_file_actions_adddup2(&res.actions, res.pipe_fds[1], STDOUT_FILENO);
    if (rc == 0 && errors == XzErrors::Discard) {
        rc = posix_spawn_file_actions_addopen(&res.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (rc == 0) rc = posix_spawn_file_actions_addopen(&res.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (rc != 0) return OpenError{rc, "spawn xz"};
    // xz runs with the signal actions it would have on its own.
    if (rc = posix_spawnattr_init(&res.attributes); rc != 0) return OpenError{rc, "spawn xz"};
    res.attributes_ready = true;
    const sigset_t ignored = util::signals_ignored_by_this_process();
    rc = posix_spawnattr_setsigdefault(&res.attributes, &ignored);
    if (rc == 0) rc = posix_spawnattr_setflags(&res.attributes, POSIX_SPAWN_SETSIGDEF);
    if (rc != 0) return OpenError{rc, "spawn xz"};

    std::string program = "xz";
    std::string flags = "-dc";
    std::string file = path.string();
    char* argv[] = {program.data(), flags.data(), file.data(), nullptr};
    pid_t child = -1;
    rc = posix_spawnp(&child, "xz", &res.actions, &res.attributes, argv, environ);
    if (rc != 0) return OpenError{rc, "spawn xz"};

    const int read_end = res.pipe_fds[0];
    res.pipe_fds[0] = -1;
    return std::make_unique<XzSource>(read_end, child);
}

}  // namespace tessaly::gff
