// What a run finds at its lock names and among its output names: only an
// empty lock file that a run left is taken over, whoever may write it, and
// another live run's temporary file is never an output.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/folder_snapshot.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folder.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;

using test::snapshot;
using test::UserFolder;

constexpr fs::perms READ_ONLY = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

TEST(LockNames, OnlyAnEmptyLockFileIsTakenOverByAUserWhoMayNotWriteIt) {
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string lock_file;
        std::function<void(const fs::path&)> make;  // makes what stands at the lock file's name
        std::string message;                        // "" when the run takes the name over
    };
    const auto file = [](std::string text, fs::perms perms) {
        return [=](const fs::path& path) {
            std::ofstream(path) << text;
            fs::permissions(path, perms);
        };
    };
    const auto read_only_copy = [](std::string input) {
        return [=](const fs::path& path) {
            fs::copy_file(path.parent_path() / input, path);
            fs::permissions(path, READ_ONLY);
        };
    };
    const std::string in_the_way = "is in the way (it is not an empty lock file); move it away\n";
    const std::vector<Case> cases = {
        {"notes",
         {"discover", "-g", "genes.gtf", "-o", "s", "reads.bam"},
         "s.transcripts.lock",
         file("notes\n", READ_ONLY),
         "Cannot lock the output name \"s.transcripts\": \"s.transcripts.lock\" " + in_the_way},
        {"an input that bears a lock file's name",
         {"discover", "-g", "genes.gtf", "-o", "t", "t.breakpoints.groups.bed.lock"},
         "t.breakpoints.groups.bed.lock",
         read_only_copy("reads.bam"),
         // found before any lock is tried
         "The lock file of the events file \"t.breakpoints.groups.bed\" (-B/--breakpoints) is the input "
         "\"t.breakpoints.groups.bed.lock\": a run never writes or removes an input"},
        {"the annotation of gff-cache",
         {"gff-cache", "-g", "c.bin.lock", "-b", "c.bin"},
         "c.bin.lock",
         read_only_copy("genes.gtf"),
         "Cannot lock the output name \"c.bin\": \"c.bin.lock\" " + in_the_way},
        // whether another user's run holds it cannot be seen
        {"an empty file the user may not open",
         {"discover", "-g", "genes.gtf", "-o", "s", "reads.bam"},
         "s.breakpoints.groups.bed.lock",
         file("", fs::perms::none),
         "\"s.breakpoints.groups.bed.lock\" is in the way (this user cannot open it to see whether a run holds it); "
         "move it away\n"},
        // a FIFO, held open by the test, so that no run waits for it
        {"a FIFO",
         {"discover", "-g", "genes.gtf", "-o", "s", "reads.bam"},
         "s.breakpoints.groups.bed.lock",
         [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0444), 0); },
         "\"s.breakpoints.groups.bed.lock\" " + in_the_way},
        // what a killed run of whatever user left
        {"an empty lock file",
         {"discover", "-g", "genes.gtf", "-o", "s", "reads.bam"},
         "s.breakpoints.groups.bed.lock",
         file("", READ_ONLY),
         ""},
        {"an empty lock file of gff-cache",
         {"gff-cache", "-g", "genes.gtf", "-b", "c.bin"},
         "c.bin.lock",
         file("", READ_ONLY),
         ""},
    };
    for (const Case& c : cases) {
        UserFolder user;
        const fs::path& dir = user.dir.path();
        c.make(dir / c.lock_file);
        const int fifo_end = ::open((dir / c.lock_file).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        const auto before = snapshot(dir);
        const auto result = test::as_a_user(dir, c.args);
        if (fifo_end >= 0) ::close(fifo_end);
        if (c.message.empty()) {
            EXPECT_EQ(result.status, 0) << c.what << "\n" << result.err;
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / c.lock_file))) << c.what;
            continue;
        }
        EXPECT_EQ(result.status, 101) << c.what << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << "\n" << result.err;
        EXPECT_TRUE(snapshot(dir) == before) << c.what;
        EXPECT_TRUE(user.inputs_intact()) << c.what;
    }
}

// A lock on the lock file `lock_file` held by the test process until it
// goes: the lock of a live run, as the runs it starts see it.
class HeldLock {
public:
    explicit HeldLock(const fs::path& lock_file) : fd_(::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd_ < 0 || ::fcntl(fd_, F_SETLK, &lock) != 0) throw std::runtime_error("lock failed");
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

// A file written through in a folder closed to this user: no lock file can
// be made beside it, and the run goes on without one, saying so.
TEST(LockNames, ANameWhoseLockFileCannotBeMadeIsWrittenWithoutALock) {
    if (::geteuid() == 0 && !test::can_run_as_nobody()) GTEST_SKIP() << "needs a user who may not write every folder";
    UserFolder user;
    const fs::path& dir = user.dir.path();
    fs::create_directory(dir / "closed");
    for (const std::string name : {"x.bed", "x.groups.bed"}) user.dir.write_file("closed/" + name, "earlier\n");
    fs::permissions(dir / "closed", READ_ONLY | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    const auto result = test::as_a_user(
        dir, {"discover", "--log-level", "warn", "-g", "genes.gtf", "-o", "s", "-B", "closed/x.bed", "reads.bam"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("The output name \"closed/x.groups.bed\" is not locked (Permission denied)"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(user.dir.read_file("closed/x.groups.bed").starts_with("##VERSION=")) << "the events were not written";
}

TEST(LockNames, AnotherLiveRunsTemporaryFileIsNoOutput) {
    const std::string pid = std::to_string(::getpid());
    const std::string temporary = "s.breakpoints.groups.bed.tmp-" + pid;
    const std::string refusal = "Another run (process " + pid + ") is using the output name ";
    struct Case {
        std::vector<std::string> args;
        std::string held;     // the name whose lock the test holds; "" for none
        std::string message;  // "" when the run writes the name as any output
    };
    const std::vector<Case> cases = {
        {{"discover", "-g", "genes.gtf", "-o", "t", "-v", "-B", temporary, "reads.bam"},
         "s.breakpoints.groups.bed",
         refusal + "\"" + temporary + "\""},
        {{"discover", "-g", "genes.gtf", "-o", "t", "-n", "-u", temporary + "-2", "reads.bam"},
         "s.breakpoints.groups.bed",
         refusal + "\"" + temporary + "-2\""},
        // a name that leads there, and a name the run only removes if it fails
        {{"discover", "-g", "genes.gtf", "-o", "t", "-v", "-B", "link.bed", "reads.bam"},
         "s.breakpoints.groups.bed",
         refusal + "\"link.bed\""},
        {{"discover", "-g", "genes.gtf", "-o", "t", "-u", temporary, "reads.bam"},
         "s.breakpoints.groups.bed",
         refusal + "\"" + temporary + "\""},
        {{"gff-cache", "-g", "genes.gtf", "-b", "c.bin.tmp-" + pid}, "c.bin", refusal + "\"c.bin.tmp-" + pid + "\""},
        // nobody holds the name: an output like any other
        {{"discover", "-g", "genes.gtf", "-o", "t", "-v", "-B", temporary, "reads.bam"}, "", ""},
        {{"gff-cache", "-g", "genes.gtf", "-b", "c.bin.tmp-" + pid}, "", ""},
    };
    for (const Case& c : cases) {
        UserFolder user;
        const fs::path& dir = user.dir.path();
        const bool discover = c.args.front() == "discover";
        // the first run's events file, written under its temporary name
        if (discover) user.dir.write_file(temporary, "the first run's events\n");
        fs::create_symlink(temporary, dir / "link.bed");
        // made before the snapshot, which reads it: closing a file lets go
        // the locks that the test process holds on it
        if (!c.held.empty()) user.dir.write_file(c.held + ".lock");
        const auto before = snapshot(dir);
        std::optional<HeldLock> lock;
        if (!c.held.empty()) lock.emplace(dir / (c.held + ".lock"));
        const auto result = test::tessaly(dir, c.args);
        lock.reset();
        if (c.message.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            const std::string written = discover ? temporary : "c.bin.tmp-" + pid;
            EXPECT_NE(user.dir.read_file(written), "the first run's events\n");
            EXPECT_FALSE(user.dir.read_file(written).empty());
            continue;
        }
        EXPECT_EQ(result.status, 101) << c.message << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message + "; wait for it to end, or give this run other output names\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(result.err.find("Parsed in"), std::string::npos) << result.err;
        EXPECT_TRUE(snapshot(dir) == before) << c.message;
    }
}

}  // namespace
}  // namespace tessaly::bam_scanner
