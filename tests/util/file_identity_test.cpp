// Two names of one file are found alike, whatever their spelling or links.

#include "util/file_identity.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace tessaly::util {
namespace {

namespace fs = std::filesystem;

// Every case names two paths under the same temporary folder and expects the identities to compare
// equal exactly when `same` is set.
TEST(FileIdentity, NamesOfOneFileAreAlikeAndOthersAreNot) {
    test::TempDir dir;
    dir.write_file("reads.bam", "bam");
    dir.write_file("other.bam", "bam");
    fs::create_directory(dir / "sub");
    // The link target is relative, so it resolves against the link's own folder, which is where
    // reads.bam lies.
    fs::create_symlink("reads.bam", dir / "soft");
    // A hard link follows no path, so it only compares equal if identities come from the file
    // itself.
    fs::create_hard_link(dir / "reads.bam", dir / "hard");
    struct Case {
        std::string a, b;
        bool same;
    };
    // The three groups differ by what exists: an existing file, a missing file in an existing
    // folder ("new.bed"), and a missing folder ("no").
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
        // not even the folder: the text
        {"no/x.bed", "./no//x.bed", true},
        {"no/x.bed", "no/y.bed", false},
    };
    // Both sides are joined onto the same folder, so each pair differs only in the part under
    // test.
    for (const Case& c : cases) {
        EXPECT_EQ(identify_file(dir / c.a) == identify_file(dir / c.b), c.same) << c.a << " ~ " << c.b;
    }
    // A device such as /dev/null is classed Special; a plain file is classed File.
    EXPECT_EQ(identify_file("/dev/null").kind, FileIdentity::Kind::Special);
    EXPECT_EQ(identify_file(dir / "reads.bam").kind, FileIdentity::Kind::File);
}

}  // namespace
}  // namespace tessaly::util
