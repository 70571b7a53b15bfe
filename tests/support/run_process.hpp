#pragma once
// Runs a program with an argument vector (no shell) and captures its
// standard output, standard error and exit status. Header-only, for tests.
//
//   auto r = tessaly::test::run_process({TESSALY_BINARY, "discover", "-h"});
//   EXPECT_EQ(r.status, 0);
//
// Options: a working directory, extra or removed environment variables, text,
// a file or an open descriptor for standard input (standard input is empty
// otherwise), resource limits, a processor to keep it on, and a signal to send
// once standard error says so.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace tessaly::test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal number when killed by a signal
    std::string out;  // standard output
    std::string err;  // standard error
};

struct ProcessOptions {
    std::filesystem::path working_directory;  // empty: the current one
    // Variables to set (a value) or remove (std::nullopt), on top of the
    // test's own environment.
    std::map<std::string, std::optional<std::string>> environment;
    std::string input;  // written to the program's standard input
    // When set, the program's standard input is this file instead.
    std::filesystem::path input_file;
    // When not -1, the program's standard input is this open descriptor (a
    // pipe, FIFO or socket whose other end the test holds).
    int input_descriptor = -1;
    // Soft resource limits for the program: (RLIMIT_..., value).
    std::vector<std::pair<int, rlim_t>> limits;
    // When set, the one processor the program may run on (its CPU affinity).
    std::optional<int> only_processor;
    // A signal to send once standard error holds `signal_after`: until then
    // standard input stays open after `input` is written, as a pipe whose
    // writer is slow; it is closed once the signal is sent.
    int signal = 0;
    std::string signal_after;
};

namespace detail {

inline std::vector<std::string> merged_environment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        if (!changes.contains(text.substr(0, text.find('=')))) merged.push_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) merged.push_back(name + "=" + *value);
    }
    return merged;
}

inline std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

inline void make_pipe(std::array<int, 2>& fds) {
    if (pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

}  // namespace detail

inline ProcessResult run_process(std::vector<std::string> args, const ProcessOptions& options = {}) {
    if (args.empty()) throw std::invalid_argument("run_process needs a program");
    std::vector<std::string> environment = detail::merged_environment(options.environment);
    std::vector<char*> argv = detail::pointers(args);
    std::vector<char*> envp = detail::pointers(environment);
    const std::string directory = options.working_directory.native();

    std::array<int, 2> in{}, out{}, err{};
    detail::make_pipe(in);
    detail::make_pipe(out);
    detail::make_pipe(err);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        if (options.input_descriptor != -1) {
            dup2(options.input_descriptor, STDIN_FILENO);
        } else if (options.input_file.empty()) {
            dup2(in[0], STDIN_FILENO);
        } else {
            const int file = open(options.input_file.c_str(), O_RDONLY);
            if (file < 0) _exit(127);
            dup2(file, STDIN_FILENO);
        }
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        for (const auto& [resource, value] : options.limits) {
            rlimit limit{};
            if (getrlimit(resource, &limit) != 0) _exit(127);
            limit.rlim_cur = value;
            if (setrlimit(resource, &limit) != 0) _exit(127);
        }
        if (options.only_processor) {
            cpu_set_t processors;
            CPU_ZERO(&processors);
            CPU_SET(*options.only_processor, &processors);
            if (sched_setaffinity(0, sizeof processors, &processors) != 0) _exit(127);
        }
        // The signal the test sends acts as it would on a terminal's
        // program, whatever this test process ignores (nohup, SIGPIPE above).
        if (options.signal != 0) signal(options.signal, SIG_DFL);
        // A bare program name is looked up on PATH, like a shell would.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);

    // Feed standard input and drain both outputs together, so that neither
    // side blocks on a full pipe.
    ProcessResult result;
    std::size_t written = 0;
    int in_fd = in[1];
    int held_input = -1;  // written in full, kept open until the signal
    bool signalled = false;
    // A program that exits before reading all its input must not kill the test.
    if (!options.input.empty()) signal(SIGPIPE, SIG_IGN);
    if (options.input.empty()) {
        if (options.signal != 0)
            held_input = in_fd;
        else
            close(in_fd);
        in_fd = -1;
    } else {
        // A write must not wait for the program to read: it may be waiting
        // itself for its standard error to be read.
        fcntl(in_fd, F_SETFL, fcntl(in_fd, F_GETFL) | O_NONBLOCK);
    }
    std::array<pollfd, 3> fds = {{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in_fd, POLLOUT, 0}}};
    std::array<std::string*, 2> sinks = {&result.out, &result.err};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
        if (fds[2].fd >= 0 && fds[2].revents != 0) {
            const ssize_t n = write(fds[2].fd, options.input.data() + written, options.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            const bool again = n < 0 && (errno == EAGAIN || errno == EINTR);
            if ((n < 0 && !again) || written == options.input.size()) {
                if (n >= 0 && options.signal != 0)
                    held_input = fds[2].fd;
                else
                    close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
        if (options.signal != 0 && !signalled && result.err.find(options.signal_after) != std::string::npos) {
            kill(pid, options.signal);
            signalled = true;
            if (held_input >= 0) close(held_input);
            held_input = -1;
        }
    }
    if (fds[2].fd >= 0) close(fds[2].fd);
    if (held_input >= 0) close(held_input);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace tessaly::test
