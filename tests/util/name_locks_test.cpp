// Locks on output names: held by one process at a time, taken over from a
// run that ended however it ended, and never a file of anybody else's.

#include "util/name_locks.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tessaly::util {
namespace {

namespace fs = std::filesystem;
using Outcome = NameLockResult::Outcome;

// A child process that takes the lock on `name`, says so through a pipe,
// then waits to be killed.
class LockHolder {
public:
    explicit LockHolder(const fs::path& name) {
        int ready[2];
        if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            const char taken = lock_name(resolve_name(name)).outcome == Outcome::Taken ? 'y' : 'n';
            (void)!::write(ready[1], &taken, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char taken = 'n';
        (void)!::read(ready[0], &taken, 1);
        ::close(ready[0]);
        taken_ = taken == 'y';
    }
    ~LockHolder() { end(); }
    // Kills the holder, which leaves its lock file behind as SIGKILL would.
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = 0;
    }
    [[nodiscard]] pid_t pid() const { return pid_; }
    [[nodiscard]] bool taken() const { return taken_; }

private:
    pid_t pid_ = 0;
    bool taken_ = false;
};

TEST(NameLocks, OneProcessAtATimeAndTakenOverFromOneThatWasKilled) {
    test::TempDir dir;
    const fs::path name = dir / "s.transcripts";
    LockHolder holder(name);
    ASSERT_TRUE(holder.taken());

    const NameLockResult refused = lock_name(resolve_name(name));
    EXPECT_EQ(refused.outcome, Outcome::Held);
    EXPECT_EQ(refused.holder, holder.pid());
    EXPECT_EQ(lock_refusal(name, refused), "Another run (process " + std::to_string(holder.pid()) +
                                               ") is using the output name \"" + name.native() +
                                               "\"; wait for it to end, or give this run other output names");

    holder.end();  // its lock file stays, its lock goes
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"s.transcripts.lock"});
    EXPECT_EQ(lock_name(resolve_name(name)).outcome, Outcome::Taken);
    release_name_locks();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST(NameLocks, WhatIsNotALockFileIsNeverTakenOver) {
    test::TempDir dir;
    dir.write_file("a.lock", "somebody's notes");
    fs::create_symlink("a.lock", dir / "b.lock");
    fs::create_directory(dir / "c.lock");
    for (const std::string name : {"a", "b", "c"}) {
        const NameLockResult result = lock_name(resolve_name(dir / name));
        EXPECT_NE(result.outcome, Outcome::Taken) << name;
        EXPECT_EQ(result.outcome == Outcome::InTheWay || result.error == EISDIR, true) << name;
    }
    EXPECT_EQ(lock_refusal(dir / "a", lock_name(resolve_name(dir / "a"))),
              "Cannot lock the output name \"" + (dir / "a").native() + "\": \"" + (dir / "a.lock").native() +
                  "\" is in the way (it is not an empty lock file); move it away");
    EXPECT_EQ(dir.read_file("a.lock"), "somebody's notes");
    release_name_locks();
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.lock", "b.lock", "c.lock"}));

    // a device needs no lock: nothing of a run is kept there
    EXPECT_EQ(lock_name(resolve_name("/dev/null")).outcome, Outcome::NotNeeded);
    EXPECT_FALSE(fs::exists("/dev/null.lock"));

    const NameLockResult missing = lock_name(resolve_name(dir / "no" / "x"));
    EXPECT_EQ(missing.outcome, Outcome::Failed);
    EXPECT_EQ(missing.error, ENOENT);
}

}  // namespace
}  // namespace tessaly::util
