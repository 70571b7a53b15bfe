// Files that appear under their name only once complete, and the removal of
// unfinished ones when the process ends early: at a stop, SIGINT or SIGTERM.

#include "util/staged_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "util/process_signals.hpp"
#include "util/stop.hpp"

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

TEST(StagedFile, TheTemporaryNameOfALongNameIsCutToWhatAFolderHolds) {
    test::TempDir dir;
    const std::string longest(255, 'x');
    int error = 0;
    auto staged = StagedFile::create(dir / longest, error);
    ASSERT_TRUE(staged) << error;
    write_and_close(*staged, "new");
    const std::vector<std::string> during = dir.entries();
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(during[0].size(), 255u);
    EXPECT_TRUE(during[0].ends_with(".tmp-" + std::to_string(::getpid()))) << during[0];
    ASSERT_EQ(staged->publish(StagedFile::AtName::Keep), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{longest});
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
    struct Case {
        std::string what;
        std::function<void()> end;  // ends the process with the file unfinished
        bool signalled;
        int status;  // the signal or the exit status
    };
    const std::vector<Case> cases = {
        {"SIGINT", [] { (void)::raise(SIGINT); }, true, SIGINT},
        {"SIGTERM", [] { (void)::raise(SIGTERM); }, true, SIGTERM},
        {"a stop", [] { exit_stopped("stopped"); }, false, 101},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const int status = in_child([&] {
            set_up_signals();
            int error = 0;
            auto staged = StagedFile::create(dir / "out", error);
            if (!staged || staged->file().write("cut") != 0) ::_exit(3);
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

    // an ignored SIGINT (a program started in the background) stays ignored
    test::TempDir dir;
    const int status = in_child([&] {
        (void)::signal(SIGINT, SIG_IGN);
        set_up_signals();
        (void)::raise(SIGINT);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tessaly::util
