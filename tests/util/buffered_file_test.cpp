// Removing an earlier output before it is created again: only a plain file
// that is the output itself goes; every other kind of entry stays as it is.

#include "util/buffered_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/temp_dir.hpp"

namespace tessaly::util {
namespace {

namespace fs = std::filesystem;

// Opens in binary mode so the bytes on disk are exactly the text; the temporary stream is
// destroyed at the end of the statement, so the file is flushed and closed before any later check
// reads it.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Reads the whole file through its buffer in binary mode, so no newline translation can make a
// kept file look changed.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each case builds "out" in its own fresh folder, calls remove_earlier, then checks two things:
// whether the name itself is gone, and whether the other names the case made still hold "old".
TEST(BufferedFileRemoveEarlier, RemovesOnlyAPlainFileOfOneName) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> make;  // makes "out" (and what it needs)
        bool gone;                                      // "out" is absent afterwards
    };
    // "nothing" counts as gone; the call must also return normally when no earlier output exists.
    const Case cases[] = {
        {"a regular file", [](const fs::path& dir) { write_text(dir / "out", "old"); }, true},
        {"nothing", [](const fs::path&) {}, true},
        {"a symbolic link to a file",
         [](const fs::path& dir) {
             write_text(dir / "target", "old");
             // A link named "out" is kept, and so is its target.
             fs::create_symlink(dir / "target", dir / "out");
         },
         false},
        {"a file with a second name",
         [](const fs::path& dir) {
             write_text(dir / "out", "old");
             // The hard link gives the file two names, so removing "out" would change what "other"
             // stands for. That entry stays.
             fs::create_hard_link(dir / "out", dir / "other");
         },
         false},
        {"a named pipe", [](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0600), 0); }, false},
        {"a directory", [](const fs::path& dir) { fs::create_directory(dir / "out"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        c.make(dir.path());
        BufferedFile::remove_earlier(dir / "out");
        // symlink_status looks at the name itself, so a link counts as present even when its
        // target is missing.
        EXPECT_EQ(fs::symlink_status(dir / "out").type() == fs::file_type::not_found, c.gone);
        // Only names a case made are checked; "target" and "other" must keep their content
        // whatever happened to "out".
        for (const char* kept : {"target", "other"}) {
            if (fs::exists(dir / kept)) {
                EXPECT_EQ(read_text(dir / kept), "old") << kept;
            }
        }
    }
}

TEST(BufferedFileRemoveEarlier, LeavesAFileThisProcessMayNotWrite) {
    // The superuser may write a read-only file, so it would not count as one this process may not
    // write.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
    test::TempDir dir;
    write_text(dir / "out", "old");
    // With only owner_read, this process may not write the file, and remove_earlier is expected to
    // leave it in place.
    fs::permissions(dir / "out", fs::perms::owner_read);
    BufferedFile::remove_earlier(dir / "out");
    EXPECT_EQ(read_text(dir / "out"), "old");
}

// The old content (26 bytes) is longer than "new" (3 bytes). Reading back exactly "new" shows that
// create truncates the target through the kept link; an overwrite without truncation would leave
// "newearlier, longer content".
TEST(BufferedFileRemoveEarlier, CreateThenWritesThroughWhatWasLeft) {
    test::TempDir dir;
    write_text(dir / "target", "an earlier, longer content");
    fs::create_symlink(dir / "target", dir / "out");
    BufferedFile::remove_earlier(dir / "out");
    int error = 0;
    auto file = BufferedFile::create(dir / "out", error);
    ASSERT_TRUE(file) << error;
    ASSERT_EQ(file->write("new"), 0);
    ASSERT_EQ(file->close(), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "out"));
    EXPECT_EQ(read_text(dir / "target"), "new");
}

}  // namespace
}  // namespace tessaly::util
