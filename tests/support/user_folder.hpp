#pragma once
// A folder holding copies of the example's annotation and reads, as a
// user's would, and runs of tessaly in it: in the foreground, as another
// user, or in the background waiting for its input. Header-only, for tests.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::test {

namespace fs = std::filesystem;

inline const std::string EXAMPLE_GTF = TESSALY_SOURCE_DIR "/examples/genes.gtf";
inline const std::string EXAMPLE_BAM = TESSALY_SOURCE_DIR "/examples/reads.bam";

// A SAM stream of two references and one fusion read, for runs on standard
// input. A comment line makes it longer than the KiB htslib looks at to
// recognise a stream: a run that waits for the rest of its input (WaitingRun)
// has opened it, and so taken its output names.
inline const std::string ONE_FUSION_SAM =
    "@HD\tVN:1.6\n@SQ\tSN:chr1\tLN:1000\n@SQ\tSN:chr2\tLN:1000\n@CO\t" + std::string(1024, '.') +
    "\nfus_ccs\t0\tchr1\t101\t60\t50=50S\t*\t0\t0\t*\t*\tSA:Z:chr2,301,+,50S50=,60,0;\n";

// A folder holding copies of the example's annotation and reads, as a user's would.
struct UserFolder {
    TempDir dir;
    UserFolder() {
        fs::copy_file(EXAMPLE_GTF, dir / "genes.gtf");
        fs::copy_file(EXAMPLE_BAM, dir / "reads.bam");
    }
    [[nodiscard]] bool inputs_intact() const {
        return read_file(dir / "genes.gtf") == read_file(EXAMPLE_GTF) &&
               read_file(dir / "reads.bam") == read_file(EXAMPLE_BAM);
    }
};

inline ProcessResult tessaly(const fs::path& folder, std::vector<std::string> args, ProcessOptions options = {}) {
    args.insert(args.begin(), TESSALY_BINARY);
    options.working_directory = folder;
    return run_process(args, options);
}

// A run started in the background that reads standard input from a pipe
// the test holds open: it has taken its output names and waits for records.
class WaitingRun {
public:
    WaitingRun(const fs::path& folder, std::vector<std::string> args, const std::string& first_input) {
        args.insert(args.begin(), TESSALY_BINARY);
        int input[2];
        if (::pipe(input) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDERR_FILENO);
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        input_ = input[1];
        (void)!::write(input_, first_input.data(), first_input.size());
    }
    ~WaitingRun() {
        if (input_ >= 0) finish("");
    }
    [[nodiscard]] pid_t pid() const { return pid_; }
    // Writes the rest of the input, closes it and waits for the run's status.
    int finish(const std::string& rest) {
        (void)!::write(input_, rest.data(), rest.size());
        ::close(input_);
        input_ = -1;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
};

// Waits until `path` exists (a run's lock file), at most ten seconds.
inline bool appears(const fs::path& path) {
    for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(path);
}

// Runs tessaly as the user "nobody" (setpriv): the test suite runs as root,
// who may write any file.
inline ProcessResult as_nobody(const fs::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TESSALY_BINARY});
    ProcessOptions options;
    options.working_directory = folder;
    return run_process(args, options);
}

// Whether runs can be made as the user "nobody": the tests run as the
// superuser and setpriv is there.
inline bool can_run_as_nobody() {
    static const bool can =
        ::geteuid() == 0 &&
        run_process({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "true"}).status == 0;
    return can;
}

inline constexpr uid_t NOBODY = 65534;

// Hands the test's descriptor `fd` (a pipe for standard input) to the user
// as_a_user runs as, as that user's shell would make it: a pipe of the
// superuser's may not be opened anew by its name (/dev/stdin).
inline void hand_to_the_user(int fd) {
    if (can_run_as_nobody() && ::fchown(fd, NOBODY, NOBODY) != 0) throw std::runtime_error("fchown failed");
}

// Runs tessaly in `folder` as a user who is not the superuser (who may read
// and write any file): as "nobody", with the folder and all in it handed to
// nobody, where the tests can; else as the user running the tests.
inline ProcessResult as_a_user(const fs::path& folder, std::vector<std::string> args, ProcessOptions options = {}) {
    if (!can_run_as_nobody()) return tessaly(folder, std::move(args), std::move(options));
    if (::lchown(folder.c_str(), NOBODY, NOBODY) != 0) throw std::runtime_error("lchown failed");
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (::lchown(entry.path().c_str(), NOBODY, NOBODY) != 0) throw std::runtime_error("lchown failed");
    }
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", TESSALY_BINARY});
    options.working_directory = folder;
    return run_process(args, options);
}

}  // namespace tessaly::test
