// The events file as the program writes it: the same events at every thread
// count (ids included), at each quality level and with gene-centric
// clustering, and a run that cannot write all of it never ends with status 0.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/example_run.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;
using test::discover_run;
using test::read_file;
using test::without_run_lines;

// Each golden file is matched at 1 and at 8 threads, so event order and BP ids must not depend on
// how work is split across threads.
TEST(EventsFileRun, MatchesTheExpectedFileAtEveryThreadCount) {
    // made by tests/data/bam/make-example-breakpoints.sh
    struct Case {
        std::string golden;
        // Options that pick the quality level or the clustering; the thread count and output
        // prefix are appended to them for each run.
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"example.breakpoints.groups.bed", {}},
        {"example.low.breakpoints.groups.bed", {"-Q", "LOW"}},
        {"example.gene-centric.breakpoints.groups.bed", {"-Q", "LOW", "--gene-centric-clustering"}},
    };
    for (const auto& c : cases) {
        const std::string golden = read_file(TESSALY_TEST_DATA "/bam/" + c.golden);
        // Guards against a golden file with only a header, which would let a run that finds no
        // events still match.
        ASSERT_NE(golden.find("\tBP"), std::string::npos) << c.golden << " holds no event";
        for (const char* threads : {"1", "8"}) {
            // A fresh directory per run keeps one run from reading the output of an earlier thread
            // count.
            test::TempDir dir;
            std::vector<std::string> options = c.options;
            // The -o prefix "sample" makes the program write "sample.breakpoints.groups.bed",
            // which is read below.
            options.insert(options.end(), {"-t", threads, "-C", "16", "-o", (dir / "sample").string()});
            const auto result = discover_run(options);
            ASSERT_EQ(result.status, 0) << result.err;
            const std::string file = read_file(dir / "sample.breakpoints.groups.bed");
            // The comparison goes through without_run_lines, while the raw file is still required
            // to hold a ##COMMAND line on a line of its own.
            EXPECT_EQ(without_run_lines(file), golden) << c.golden << " at " << threads << " threads";
            EXPECT_NE(file.find("\n##COMMAND="), std::string::npos);
        }
    }
}

// The option value is lowercase "high" here, while other runs pass "LOW".
TEST(EventsFileRun, HighQualityKeepsOnlyTheHeader) {
    // events are graded LOW or MEDIUM, never HIGH
    test::TempDir dir;
    const auto result = discover_run({"-Q", "high", "-o", (dir / "sample").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string file = read_file(dir / "sample.breakpoints.groups.bed");
    // A header-only file ends with the column line whose last two names are info and extra, and it
    // holds no "\tBP" event id.
    EXPECT_TRUE(file.ends_with("\tinfo\textra\n")) << file;
    EXPECT_EQ(file.find("\tBP"), std::string::npos) << file;
}

// With -v the cluster count is logged to stderr: 7 for the default example input, 0 for a SAM with
// only a header.
TEST(EventsFileRun, LogsTheNumberOfClusters) {
    test::TempDir dir;
    auto result = discover_run({"-v", "-o", (dir / "sample").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("tessaly::bam_scanner] 7 breakpoint clusters\n"), std::string::npos) << result.err;

    // A second prefix in the same directory keeps the two runs' outputs apart.
    result = discover_run({"-v", "-o", (dir / "none").string()}, TESSALY_TEST_DATA "/bam/header_only.sam");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("tessaly::bam_scanner] 0 breakpoint clusters\n"), std::string::npos) << result.err;
    // Even with no clusters the events file is written, down to its column line.
    EXPECT_TRUE(read_file(dir / "none.breakpoints.groups.bed").ends_with("\textra\n"));
}

TEST(EventsFileRun, WriteFailuresEndTheRunWithStatus101) {
    test::TempDir dir;
    // A directory at the exact output name makes opening the file for writing fail.
    fs::create_directory(dir / "taken.breakpoints.groups.bed");
    struct Case {
        fs::path prefix;
        std::string message;
    };
    std::vector<Case> cases = {
        {dir / "no" / "sample",
         "Failed to open path \"" + (dir / "no" / "sample.breakpoints.groups.bed").string() + "\" for writing"},
        {dir / "taken", "Failed to open path \"" + (dir / "taken.breakpoints.groups.bed").string() + "\" for writing"},
    };
    // /dev/full lets the open succeed but fails the writes with ENOSPC, so the message reports the
    // failure to finish writing rather than to open.
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", dir / "full.breakpoints.groups.bed");
        cases.push_back({dir / "full", "Failed to finish writing \"" + (dir / "full.breakpoints.groups.bed").string() +
                                           "\": No space left on device"});
    }
    for (const auto& c : cases) {
        const auto result = discover_run({"-o", c.prefix.string()});
        // Open failures and write failures both end the run with status 101.
        EXPECT_EQ(result.status, 101) << c.prefix << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

// The single split read gives one event with RC=1, graded LOW, so -Q LOW is needed for it to reach
// the file.
TEST(EventsFileRun, AnEmptyReadTypeGivesAnEmptyReadTypeLine) {
    // a read group whose description ends in "READTYPE="
    test::TempDir dir;
    const fs::path sam =
        dir.write_file("reads.sam",
                       "@HD\tVN:1.6\n@SQ\tSN:chr1\tLN:1000\n@SQ\tSN:chr2\tLN:1000\n@RG\tID:g\tSM:s1\tDS:READTYPE=\n"
                       "fus_ccs\t0\tchr1\t101\t60\t50=50S\t*\t0\t0\t*\t*\tSA:Z:chr2,301,+,50S50=,60,0;\n");
    const auto result =
        discover_run({"-Q", "LOW", "-o", (dir / "out").string()}, sam.string(), TESSALY_TEST_DATA "/bam/genes.gtf");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string file = read_file(dir / "out.breakpoints.groups.bed");
    // SAMPLE comes from SM:s1, and READTYPE is written with nothing after "=" rather than being
    // left out.
    EXPECT_TRUE(file.starts_with("##VERSION=0.5.0\n##SAMPLE=s1\n##READTYPE=\n##TIME=")) << file;
    // chr1 side: the alignment starts at base 101 with 50 matching bases, ending at base 150,
    // which is written as the 0-based interval 149 to 150.
    EXPECT_NE(file.find("\nchr1\t149\t150\tchr2\t299\t300\tBP0\tLOW\t+\t+\tRC=1;"), std::string::npos) << file;
}

}  // namespace
}  // namespace tessaly::bam_scanner
