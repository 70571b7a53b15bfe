// The per-breakpoint file as the program writes it: the same bytes at every
// thread count, only at log level info, and a run that cannot write all of
// it never ends with status 0.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/example_run.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;
using test::read_file;

test::ProcessResult discover(const std::vector<std::string>& options) { return test::discover_run(options); }

TEST(BreakpointsFileRun, IsTheSameAtEveryThreadCount) {
    // made by tests/data/bam/make-example-breakpoints.sh
    const std::string golden = read_file(TESSALY_TEST_DATA "/bam/example.breakpoints.bed");
    ASSERT_FALSE(golden.empty());
    for (const char* threads : {"1", "8"}) {
        test::TempDir dir;
        const auto result = discover({"-v", "-t", threads, "-C", "16", "-o", (dir / "sample").string()});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_file(dir / "sample.breakpoints.bed"), golden) << threads << " threads";
    }
}

TEST(BreakpointsFileRun, WrittenOnlyAtInfoLevel) {
    test::TempDir dir;
    const fs::path existing = dir.write_file("sample.breakpoints.bed", "kept\n");
    auto result = discover({"-o", (dir / "sample").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(existing), "kept\n");

    result = discover({"-v", "-o", (dir / "sample").string(), "-B", (dir / "named.bed").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(read_file(dir / "named.bed").starts_with("#sourcechromosome\t"));
    EXPECT_EQ(read_file(existing), "kept\n");
}

TEST(BreakpointsFileRun, WriteFailuresEndTheRunWithStatus101) {
    test::TempDir dir;
    // A directory cannot be opened for writing, even by root: the name is
    // refused before the run begins.
    fs::create_directory(dir / "taken.bed");
    auto result = discover({"-v", "-o", (dir / "sample").string(), "-B", (dir / "taken.bed").string()});
    EXPECT_EQ(result.status, 101) << result.err;
    EXPECT_NE(result.err.find("The per-breakpoint file name \"" + (dir / "taken.bed").string() + "\" names a folder"),
              std::string::npos)
        << result.err;

    // A full disk (the writer's own tests cover a failure of the last
    // write-out alone). The link keeps the events file, named after it, in
    // the test's own directory.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    fs::create_symlink("/dev/full", dir / "full.bed");
    result = discover({"-v", "-o", (dir / "sample").string(), "-B", (dir / "full.bed").string()});
    EXPECT_EQ(result.status, 101) << result.err;
    EXPECT_NE(result.err.find("Failed to write breakpoints to file " + (dir / "full.bed").string()), std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace tessaly::bam_scanner
