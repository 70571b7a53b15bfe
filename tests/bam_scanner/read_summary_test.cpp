// The read summary that ends a `discover` run, at the levels that show it.

#include "bam_scanner/read_summary.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "logging/logger.hpp"

namespace tessaly::bam_scanner {
namespace {

// These are the Results counters that the summary reports; unset ones stay 0.
struct Counts {
    std::int64_t total = 0;
    std::int64_t sa = 0;
    std::int64_t flag_filtered = 0;
    std::int64_t invalid = 0;
    std::int64_t real_cell_filtered = 0;
};

// The logger starts once per process, so each case logs in a child process.
[[noreturn]] void log_summary_at(logging::Level level, const Counts& counts) {
    // The logger is started at the given level, so only lines at or above it reach stderr.
    logging::start(level);
    Results results;
    results.total_reads = counts.total;
    results.sa_reads = counts.sa;
    results.flag_filtered = counts.flag_filtered;
    results.invalid_records = counts.invalid;
    results.real_cell_filtered = counts.real_cell_filtered;
    log_read_summary(results);
    // std::_Exit does not flush stdio buffers, so stderr is flushed first, or the death test could
    // see nothing to match.
    std::fflush(stderr);
    // EXPECT_EXIT requires the child to end with code 0, and _Exit does that without running
    // destructors or atexit handlers.
    std::_Exit(0);
}

class ReadSummary : public ::testing::Test {
protected:
    void SetUp() override {
        // In the threadsafe style, gtest runs the child by re-executing the test binary, so each
        // child starts a fresh process and logger.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The log style and level come from the environment, so both are fixed here to keep the
        // output the regexes match the same on every machine.
        setenv("TESSALY_LOG_STYLE", "never", 1);
        unsetenv("TESSALY_LOG");
    }
};

// The SA share is 1 of 8 reads, 12.5%, printed with three decimals. The regex also fixes the order
// of the lines.
TEST_F(ReadSummary, InfoLinesInOrderWithThePercentage) {
    EXPECT_EXIT(log_summary_at(logging::Level::Info, {.total = 8, .sa = 1, .flag_filtered = 2}),
                ::testing::ExitedWithCode(0),
                "Total reads:\t8\n.*Reads filtered for bam flags:\t2\n.*Reads with SA tag:\t1\n"
                ".*% with SA tag:\t12\\.500\n$");
}

// The invalid-line and real-cell lines appear only because their counts are not zero; the invalid
// one is logged at WARN. With 0 SA reads of 4, the share prints as 0.000.
TEST_F(ReadSummary, CountsThatAreNotZeroAddTheirLines) {
    EXPECT_EXIT(log_summary_at(logging::Level::Info, {.total = 4, .invalid = 3, .real_cell_filtered = 2}),
                ::testing::ExitedWithCode(0),
                "bam flags:\t0\n.*WARN  tessaly::bam_scanner\\] Lines invalid or malformed \\(not counted "
                "in total reads\\):\t3\n.*INFO  tessaly::bam_scanner\\] Reads filtered for not being "
                "marked as being from real cells:\t2\n.*Reads with SA tag:\t0\n.*% with SA "
                "tag:\t0\\.000\n$");
}

// The ^ and $ anchors allow exactly one line at Warn level, so no INFO line may appear.
TEST_F(ReadSummary, WarnLevelShowsOnlyTheMalformedLines) {
    EXPECT_EXIT(log_summary_at(logging::Level::Warn, {.total = 4, .sa = 1, .invalid = 3}), ::testing::ExitedWithCode(0),
                "^[^\n]*WARN  tessaly::bam_scanner\\] Lines invalid or malformed \\(not counted "
                "in total reads\\):\t3\n$");
}

// The share is a floating division, so 0 of 0 prints NaN and 1 of 0 prints inf.
TEST_F(ReadSummary, NoReadsGiveNaNOrInfinity) {
    EXPECT_EXIT(log_summary_at(logging::Level::Info, {}), ::testing::ExitedWithCode(0), "% with SA tag:\tNaN\n$");
    EXPECT_EXIT(log_summary_at(logging::Level::Info, {.sa = 1}), ::testing::ExitedWithCode(0),
                "% with SA tag:\tinf\n$");
}

}  // namespace
}  // namespace tessaly::bam_scanner
