// Locks on output names: held by one process at a time, taken over from a
// run that ended however it ended, and never a file of anybody else's.

#include "util/name_locks.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// What `lock_name` gives for `name` in a child process, as the user `uid`
// when it is set; Failed with EINTR when it did not answer within ten
// seconds (it waits for a FIFO's other end). The child lets its lock go as
// it ends.
NameLockResult lock_in_child(const fs::path& name, std::optional<uid_t> uid = std::nullopt) {
    int answer[2];
    if (::pipe(answer) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        if (uid && (::setgroups(0, nullptr) != 0 || ::setresgid(*uid, *uid, *uid) != 0 ||
                    ::setresuid(*uid, *uid, *uid) != 0)) {
            ::_exit(3);
        }
        (void)::signal(SIGALRM, SIG_DFL);
        ::alarm(10);
        const NameLockResult result = lock_name(resolve_name(name));
        const int fields[] = {static_cast<int>(result.outcome), result.holder, result.error};
        (void)!::write(answer[1], fields, sizeof fields);
        // what release_name_locks would do, which would also remove the
        // lock files of the test process (copied in its list)
        if (result.outcome == Outcome::Taken) (void)::unlink(result.lock_file.c_str());
        ::_exit(0);
    }
    ::close(answer[1]);
    int fields[3] = {static_cast<int>(Outcome::Failed), 0, EINTR};
    (void)!::read(answer[0], fields, sizeof fields);
    ::close(answer[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {static_cast<Outcome>(fields[0]), fields[1], fields[2], {}};
}

// The user "nobody", who may not write the superuser's files, when the
// tests run as the superuser; else nothing (the tests' user is one already).
std::optional<uid_t> another_user() {
    if (::geteuid() != 0) return std::nullopt;
    return 65534;
}

// What stands at `path`, as the tests see it: a file's content, or its kind.
std::string what_is_at(const fs::path& path) {
    const fs::file_status status = fs::symlink_status(path);
    if (!fs::exists(status)) return "nothing";
    if (fs::is_regular_file(status)) return "file \"" + test::read_file(path) + "\"";
    if (fs::is_symlink(status)) return "link";
    if (fs::is_fifo(status)) return "fifo";
    if (fs::is_directory(status)) return "folder";
    return "other";
}

TEST(NameLocks, OnlyAnEmptyRegularFileIsTakenOverAsALockFileWhoeverMayWriteIt) {
    using Perms = fs::perms;
    constexpr Perms READ_ONLY = Perms::owner_read | Perms::group_read | Perms::others_read;
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> make;  // makes what stands at "a.lock"
        Outcome for_the_superuser;                  // who may open any file
        Outcome for_a_user;                         // who may not write it
        bool held = false;                          // a live run made the lock file and holds it
    };
    const auto file = [](std::string text, Perms perms) {
        return [=](const fs::path& path) {
            std::ofstream(path) << text;
            fs::permissions(path, perms);
        };
    };
    const auto fifo = [](mode_t mode) {
        return [=](const fs::path& path) {
            ASSERT_EQ(::mkfifo(path.c_str(), mode), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);  // whatever the umask
        };
    };
    const std::vector<Case> cases = {
        // a killed run's lock file, of whatever user
        {"an empty file", file("", READ_ONLY), Outcome::Taken, Outcome::Taken},
        {"a live run's lock file", file("", READ_ONLY), Outcome::Held, Outcome::Held, true},
        {"notes", file("notes", Perms::all), Outcome::InTheWay, Outcome::InTheWay},
        {"read-only notes", file("notes", READ_ONLY), Outcome::InTheWay, Outcome::InTheWay},
        // whether another user's run holds it cannot be seen
        {"an empty file nobody may open", file("", Perms::none), Outcome::Taken, Outcome::InTheWay},
        {"a FIFO", fifo(0666), Outcome::InTheWay, Outcome::InTheWay},
        {"a read-only FIFO", fifo(0444), Outcome::InTheWay, Outcome::InTheWay},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, Outcome::InTheWay, Outcome::InTheWay},
        {"a link to an empty file",
         [](const fs::path& path) {
             std::ofstream(path.native() + "-target");
             fs::create_symlink(path.filename().native() + "-target", path);
         },
         Outcome::InTheWay, Outcome::InTheWay},
    };
    struct Runner {
        std::optional<uid_t> uid;
        bool superuser;
    };
    // as the superuser and as nobody; without the superuser, as the tests'
    // user, who may not write the read-only files it makes
    std::vector<Runner> runners = {{std::nullopt, false}};
    if (::geteuid() == 0) runners = {{std::nullopt, true}, {another_user(), false}};
    for (const Case& c : cases) {
        for (const Runner& runner : runners) {
            const std::string who = c.what + (runner.superuser ? " for the superuser" : " for a user");
            test::TempDir dir;
            fs::permissions(dir.path(), Perms::all);  // any user may make and remove files in it
            std::optional<LockHolder> run;
            if (c.held) run.emplace(dir / "a");
            c.make(dir / "a.lock");
            const std::string before = what_is_at(dir / "a.lock");
            const NameLockResult result = lock_in_child(dir / "a", runner.uid);
            const Outcome expected = runner.superuser ? c.for_the_superuser : c.for_a_user;
            EXPECT_EQ(result.outcome, expected) << who << ": error " << result.error;
            if (run) {
                EXPECT_EQ(result.holder, run->pid()) << who;
            }
            // a lock file taken over goes with the lock; anything else stays as it was
            EXPECT_EQ(what_is_at(dir / "a.lock"), expected == Outcome::Taken ? "nothing" : before) << who;
        }
    }
}

TEST(NameLocks, TheTemporaryFileOfANameAnotherProcessHoldsIsHeldToo) {
    test::TempDir dir;
    LockHolder holder(dir / "out");
    ASSERT_TRUE(holder.taken());
    const std::string pid = std::to_string(holder.pid());
    struct Case {
        std::string name;
        bool held;
    };
    const Case cases[] = {
        {"out.tmp-" + pid, true},
        {"out.tmp-" + pid + "-3", true},
        {"out.tmp-1", true},  // whatever the process id in it
        // names of other forms, or of names nobody holds
        {"out.tmp-" + pid + "-100", false},
        {"out.tmp-0", false},
        {"out.tmp-" + pid + ".bed", false},
        {"other.tmp-" + pid, false},
        {"out.lock.tmp-" + pid, false},
    };
    for (const Case& c : cases) {
        const NameLockResult result = lock_name(resolve_name(dir / c.name));
        EXPECT_EQ(result.outcome, c.held ? Outcome::Held : Outcome::Taken) << c.name;
        if (c.held) {
            EXPECT_EQ(result.holder, holder.pid()) << c.name;
            EXPECT_EQ(lock_refusal(dir / c.name, result),
                      "Another run (process " + pid + ") is using the output name \"" + (dir / c.name).native() +
                          "\"; wait for it to end, or give this run other "
                          "output names")
                << c.name;
        }
        release_name_locks();
    }

    // A name of this process's own: looking at its lock does not let it go.
    holder.end();
    ASSERT_EQ(lock_name(resolve_name(dir / "out")).outcome, Outcome::Taken);
    EXPECT_EQ(lock_name(resolve_name(dir / "out.tmp-12")).outcome, Outcome::Taken);
    const NameLockResult other = lock_in_child(dir / "out");
    EXPECT_EQ(other.outcome, Outcome::Held);
    EXPECT_EQ(other.holder, ::getpid());
    release_name_locks();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tessaly::util
