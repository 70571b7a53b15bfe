// Files that appear under their name only once complete, and the removal of
// unfinished ones when the process ends early: at a stop or a signal.

#include "util/staged_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"
#include "util/name_locks.hpp"
#include "util/process_signals.hpp"
#include "util/stop.hpp"
#include "util/uncaught_exception.hpp"

namespace tessaly::util {
namespace {

namespace fs = std::filesystem;

// Writes `text` and closes the file; the test fails if it cannot.
void write_and_close(StagedFile& staged, const std::string& text) {
    ASSERT_EQ(staged.file().write(text), 0);
    ASSERT_EQ(staged.file().close(), 0);
}

TEST(StagedFile, AppearsUnderItsNameOnlyWhenPublished) {
    test::TempDir dir;
    int error = 0;
    {
        auto staged = StagedFile::create(dir / "out", error);
        ASSERT_TRUE(staged) << error;
        write_and_close(*staged, "new");
        // while it is written, only the temporary name is there
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.tmp-" + std::to_string(::getpid())});
        ASSERT_EQ(staged->publish(StagedFile::AtName::Replace), 0);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
    EXPECT_EQ(dir.read_file("out"), "new");

    {
        auto given_up = StagedFile::create(dir / "other", error);
        ASSERT_TRUE(given_up);
        write_and_close(*given_up, "never published");
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
}

TEST(StagedFile, PublishKeepsOrReplacesAFileThatCameMeanwhile) {
    test::TempDir dir;
    int error = 0;
    {
        auto staged = StagedFile::create(dir / "out", error);
        ASSERT_TRUE(staged);
        write_and_close(*staged, "new");
        dir.write_file("out", "came meanwhile");
        EXPECT_EQ(staged->publish(StagedFile::AtName::Keep), EEXIST);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out"});
    EXPECT_EQ(dir.read_file("out"), "came meanwhile");

    auto staged = StagedFile::create(dir / "out", error);
    ASSERT_TRUE(staged);
    write_and_close(*staged, "new");
    EXPECT_EQ(staged->publish(StagedFile::AtName::Replace), 0);
    EXPECT_EQ(dir.read_file("out"), "new");
}

TEST(StagedFile, ATakenTemporaryNameIsLeftAlone) {
    test::TempDir dir;
    const std::string taken = "out.tmp-" + std::to_string(::getpid());
    dir.write_file(taken, "a killed run's");
    int error = 0;
    auto staged = StagedFile::create(dir / "out", error);
    ASSERT_TRUE(staged);
    write_and_close(*staged, "new");
    ASSERT_EQ(staged->publish(StagedFile::AtName::Keep), 0);
    EXPECT_EQ(dir.read_file(taken), "a killed run's");
    EXPECT_EQ(dir.read_file("out"), "new");
}

TEST(StagedFile, StaleTemporariesOfTheNameGoAndNothingElse) {
    test::TempDir dir;
    // the number at which process ids wrap around: the largest is one less
    const unsigned long pid_max = std::stoul(test::read_file("/proc/sys/kernel/pid_max"));
    const std::string largest_pid = std::to_string(pid_max - 1);
    const std::vector<std::string> stale = {"out.tmp-12", "out.tmp-12-3",
                                            // the bounds of the process id and of the attempt
                                            "out.tmp-1", "out.tmp-" + largest_pid, "out.tmp-12-1", "out.tmp-12-99",
                                            "out.tmp-" + largest_pid + "-99"};
    const std::vector<std::string> kept = {
        "out", "out.tmp-", "out.tmp-1x", "out.tmp-1-", "outer.tmp-12", "x.out.tmp-12", "out.tmp-7-a8", "kept.tmp-9",
        // no process id as printed: zero, leading zeros, past the largest
        "out.tmp-0", "out.tmp-00099998", "out.tmp-4294967297", "out.tmp-99999999999", "out.tmp-12-0", "out.tmp-12-100",
        "out.tmp-" + std::to_string(pid_max), "out.tmp-" + std::to_string(pid_max) + "-1"};
    for (const auto& name : stale) dir.write_file(name, "a killed run's");
    for (const auto& name : kept) dir.write_file(name, "not a temporary file of out");
    fs::create_directory(dir / "out.tmp-13");       // not a file
    fs::create_symlink("out", dir / "out.tmp-14");  // not a regular file
    // an input of the run that bears such a name stays
    dir.write_file("out.tmp-15", "an input");
    const FileIdentity input = resolve_name(dir / "out.tmp-15").identity;

    StagedFile::remove_stale_temporaries(resolve_name(dir / "out"), {input});
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"out.tmp-13", "out.tmp-14", "out.tmp-15"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
}

TEST(StagedFile, TheTargetOfATemporaryName) {
    const struct {
        fs::path name;
        std::optional<fs::path> target;
    } cases[] = {
        {"out.tmp-12", "out"},
        {"dir/out.tmp-12-3", "dir/out"},
        {"/a/b.bed.tmp-9999-99", "/a/b.bed"},
        {"out.tmp-5.tmp-6", "out.tmp-5"},
        {"a.tmp-x/out.tmp-7", "a.tmp-x/out"},
        // no temporary name of this program's
        {"out", std::nullopt},
        {".tmp-12", std::nullopt},
        {"dir/.tmp-12", std::nullopt},
        {"out.tmp-", std::nullopt},
        {"out.tmp-0", std::nullopt},
        {"out.tmp-012", std::nullopt},
        {"out.tmp-99999999999", std::nullopt},
        {"out.tmp-12-0", std::nullopt},
        {"out.tmp-12-100", std::nullopt},
        {"out.tmp-12-3-4", std::nullopt},
        {"out.tmp-12.bed", std::nullopt},
        {"out.TMP-12", std::nullopt},
        {"out.tmp-12/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(StagedFile::target_of_temporary(c.name), c.target) << c.name;
}

TEST(StagedFile, WhatIsAtTheNameAlreadyIsWrittenInPlace) {
    test::TempDir dir;
    dir.write_file("target", "old");
    fs::create_symlink(dir / "target", dir / "link");
    int error = 0;
    auto staged = StagedFile::create_or_open(dir / "link", error);
    ASSERT_TRUE(staged);
    write_and_close(*staged, "new");
    EXPECT_EQ(staged->publish(StagedFile::AtName::Replace), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(dir.read_file("target"), "new");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"link", "target"}));

    // nothing there: staged as by `create`
    auto fresh = StagedFile::create_or_open(dir / "fresh", error);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fs::exists(dir / "fresh"));

    EXPECT_FALSE(StagedFile::create(dir / "no" / "out", error));
    EXPECT_EQ(error, ENOENT);
}

// Runs `body` in a child process, which ends with status 0 if the body
// returns; the child's wait status.
int in_child(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

TEST(UnfinishedFiles, GoWhenTheProcessEndsBeforeThey) {
    // With the files, the name locks go: the lock files with them.
    struct Case {
        std::string what;
        std::function<void()> end;  // ends the process with the file unfinished
        bool signalled;
        int status;  // the signal or the exit status
    };
    std::vector<Case> cases = {{"a stop", [] { exit_stopped("stopped"); }, false, 101},
                               {"an exception that nothing catches",
                                [] {
                                    std::set_terminate(exit_for_current_exception);
                                    std::thread([] { throw std::runtime_error("failed"); }).join();
                                },
                                false, 101}};
    for (const int signal :
         {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF}) {
        cases.push_back({strsignal(signal), [signal] { (void)::raise(signal); }, true, signal});
    }
    for (const Case& c : cases) {
        test::TempDir dir;
        const int status = in_child([&] {
            // no core file for SIGQUIT and SIGXCPU
            const rlimit no_core{0, 0};
            (void)::setrlimit(RLIMIT_CORE, &no_core);
            if (c.signalled) (void)::signal(c.status, SIG_DFL);  // whatever the test runner ignores
            set_up_signals();
            int error = 0;
            auto staged = StagedFile::create(dir / "out", error);
            if (!staged || staged->file().write("cut") != 0) ::_exit(3);
            if (lock_name(resolve_name(dir / "out")).outcome != NameLockResult::Outcome::Taken) ::_exit(4);
            c.end();
        });
        if (c.signalled) {
            ASSERT_TRUE(WIFSIGNALED(status)) << c.what << " " << status;
            EXPECT_EQ(WTERMSIG(status), c.status) << c.what;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << c.what << " " << status;
            EXPECT_EQ(WEXITSTATUS(status), c.status) << c.what;
        }
        EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << c.what;
    }

    // an ignored signal (SIGINT for a program started in the background,
    // SIGHUP under nohup) stays ignored
    for (const int signal : {SIGINT, SIGHUP, SIGPIPE}) {
        const int status = in_child([&] {
            (void)::signal(signal, SIG_IGN);
            set_up_signals();
            (void)::raise(signal);
        });
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(signal) << " " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(signal);
    }
}

}  // namespace
}  // namespace tessaly::util
