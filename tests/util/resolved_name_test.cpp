// Two names of one file are found alike, whatever their spelling or links,
// dangling links included.

#include "util/resolved_name.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace tessaly::util {
namespace {

namespace fs = std::filesystem;

TEST(ResolvedName, NamesOfOneFileAreAlikeAndOthersAreNot) {
    test::TempDir dir;
    dir.write_file("reads.bam", "bam");
    dir.write_file("other.bam", "bam");
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "real");
    fs::create_directory_symlink("real", dir / "folder_link");
    fs::create_symlink("reads.bam", dir / "soft");
    fs::create_hard_link(dir / "reads.bam", dir / "hard");
    // links to where nothing is yet, one through another and one from a subfolder
    fs::create_symlink("new.bed", dir / "dangling");
    fs::create_symlink("dangling", dir / "chain");
    fs::create_symlink("../new.bed", dir / "sub" / "up");
    // each hop taken from the folder of its own link
    fs::create_symlink("../real/onward", dir / "sub" / "across");
    fs::create_symlink("y.bed", dir / "real" / "onward");
    dir.write_file("real/z.bed", "bed");
    fs::create_symlink("../real/onward_to_file", dir / "sub" / "across_to_file");
    fs::create_symlink("z.bed", dir / "real" / "onward_to_file");
    fs::create_symlink("loop_b", dir / "loop_a");
    fs::create_symlink("loop_a", dir / "loop_b");
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case cases[] = {
        {"reads.bam", "./reads.bam", true},
        {"reads.bam", "sub/../reads.bam", true},
        {"reads.bam", "soft", true},
        {"reads.bam", "hard", true},
        {"reads.bam", "other.bam", false},
        // nothing there yet: the place
        {"new.bed", "./sub/../new.bed", true},
        {"new.bed", "sub/new.bed", false},
        {"new.bed", "new.bed2", false},
        {"new.bed", "dangling", true},
        {"new.bed", "chain", true},
        {"new.bed", "sub/up", true},
        {"real/y.bed", "sub/across", true},
        {"sub/y.bed", "sub/across", false},
        {"real/z.bed", "sub/across_to_file", true},
        {"real/x.bed", "folder_link/x.bed", true},
        {"sub/x.bed", "folder_link/../sub/x.bed", true},  // the folder resolved physically
        {"loop_a", "loop_b", false},
        // not even the folder: the text
        {"no/x.bed", "./no//x.bed", true},
        {"no/x.bed", "no/y.bed", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_name(dir / c.a).identity == resolve_name(dir / c.b).identity, c.same) << c.a << " ~ " << c.b;
    }
    EXPECT_EQ(resolve_name("/dev/null").identity.kind, FileIdentity::Kind::Device);
    EXPECT_EQ(resolve_name(dir / "reads.bam").identity.kind, FileIdentity::Kind::File);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(resolve_name(dir / "fifo").identity.kind, FileIdentity::Kind::Pipe);

    // the path: that of the file itself, where a lock beside it belongs
    EXPECT_EQ(resolve_name(dir / "reads.bam").path, dir / "reads.bam");
    EXPECT_EQ(resolve_name(dir / "soft").path, dir / "reads.bam");
    EXPECT_EQ(resolve_name(dir / "chain").path, dir / "new.bed");
    EXPECT_EQ(resolve_name(dir / "sub" / "up").path, dir / "sub" / "../new.bed");
    EXPECT_EQ(resolve_name(dir / "sub" / "across_to_file").path, dir / "sub" / "../real/z.bed");
}

TEST(ResolvedName, FilesOfTwoDevicesWithOneInodeDiffer) {
    // /proc and /sys: the roots of two file systems, which may share an inode number
    struct stat proc {};
    struct stat sys {};
    ASSERT_EQ(::stat("/proc", &proc), 0);
    ASSERT_EQ(::stat("/sys", &sys), 0);
    if (proc.st_ino != sys.st_ino || proc.st_dev == sys.st_dev) GTEST_SKIP() << "no two devices with one inode";
    struct Case {
        std::string a, b;
    };
    const Case cases[] = {
        {"/proc", "/sys"},
        // nothing there: the places in the two folders
        {"/proc/nosuch", "/sys/nosuch"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(resolve_name(c.a).identity == resolve_name(c.b).identity) << c.a << " ~ " << c.b;
    }
}

}  // namespace
}  // namespace tessaly::util
