// Runs of `discover` under limits on their address space (`ulimit -v`) a MiB
// apart, around the least one under which the thread pool is built, at
// several thread counts: there the pool's threads stop fitting, first for
// the check that starts them all, then for oneTBB's own start of its
// workers, on threads of its own. Each run completes, or ends with status
// 101 and one line, that memory ran out or that threads (the pool's, or
// another's) failed to spawn; never with a signal, and it leaves no lock or
// temporary file. Where the threads stop fitting moves with the thread count
// and the machine: the test finds it on the machine that runs it. The
// sanitizers cannot start under such a limit: these runs take the program
// built without them.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/example_run.hpp"
#include "support/memory_limits.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "util/stop.hpp"

namespace tessaly::parallel {
namespace {

constexpr rlim_t MIB = rlim_t{1} << 20;
// Around the least limit found (to within test::LIMIT_STEP): the limits
// under which the pool's threads start only in part have spanned some
// 14 MiB just below it.
constexpr rlim_t SWEPT_BELOW = 32 * MIB;
constexpr rlim_t SWEPT_ABOVE = 8 * MIB;

constexpr int THREAD_COUNTS[] = {16, 24, 32, 40};

struct LimitedRun {
    int threads = 0;
    rlim_t limit = 0;
    int status = 0;
    std::vector<std::string> messages;  // the lines of standard error that are not log records
    bool logged = false;                // the log starts once the pool is built
    std::vector<std::string> left;      // lock and temporary files in the run's folder afterwards
};

LimitedRun run_limited(int threads, rlim_t limit) {
    test::TempDir dir;
    test::ProcessOptions options;
    options.working_directory = dir.path();
    options.limits = {{RLIMIT_AS, limit}};
    const test::ProcessResult result =
        test::run_process({TESSALY_PLAIN_BINARY, "discover", "-v", "-t", std::to_string(threads), "-g",
                           test::EXAMPLE_GENES, "-o", "s", test::EXAMPLE_READS},
                          options);
    LimitedRun run{threads, limit, result.status, {}, false, {}};
    std::istringstream lines(result.err);
    for (std::string line; std::getline(lines, line);) {
        // Log records start with their time in brackets.
        if (line.starts_with('[')) {
            run.logged = true;
        } else {
            run.messages.push_back(line);
        }
    }
    for (const std::string& name : dir.entries()) {
        if (name.ends_with(".lock") || name.find(".tmp-") != std::string::npos) run.left.push_back(name);
    }
    return run;
}

// Bisects the least limit under which the pool is built, then runs under
// every MiB around it.
std::vector<LimitedRun> sweep(int threads, rlim_t starts) {
    std::vector<LimitedRun> runs;
    const auto builds_pool = [&](rlim_t limit) {
        runs.push_back(run_limited(threads, limit));
        return runs.back().logged;
    };
    const rlim_t least = test::least_limit(starts, rlim_t{64} << 30, builds_pool);
    const rlim_t lowest = least - starts > SWEPT_BELOW ? least - SWEPT_BELOW : starts;
    for (rlim_t limit = lowest; limit <= least + SWEPT_ABOVE; limit += MIB) builds_pool(limit);
    return runs;
}

void check(const LimitedRun& run) {
    std::string what = "-t " + std::to_string(run.threads) + " under " + test::in_mib(run.limit) + ":";
    for (const std::string& line : run.messages) what += "\n" + line;
    EXPECT_TRUE(run.status == 0 || run.status == 101) << "status " << run.status << " (above 128: a signal); " << what;
    EXPECT_TRUE(run.left.empty()) << "left " << ::testing::PrintToString(run.left) << "; " << what;
    if (run.status != 101) return;
    ASSERT_EQ(run.messages.size(), 1u) << what;
    const std::string& line = run.messages.front();
    EXPECT_TRUE(line == util::OUT_OF_MEMORY || line.starts_with("failed to spawn thread")) << what;
}

TEST(PoolStartMemoryLimits, ThreadsThatDoNotFitEndTheRunWithOneLine) {
    if (std::string(TESSALY_PLAIN_BINARY).empty()) {
        GTEST_SKIP() << "needs tessaly built without sanitizers: configure with -DTESSALY_PLAIN_BINARY=PATH";
    }
    const rlim_t starts = test::least_limit_to_start(TESSALY_PLAIN_BINARY);
    std::vector<std::vector<LimitedRun>> runs(std::size(THREAD_COUNTS));
    std::vector<std::thread> sweeps;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        sweeps.emplace_back([&, i] { runs[i] = sweep(THREAD_COUNTS[i], starts); });
    }
    for (std::thread& thread : sweeps) thread.join();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        bool built = false;
        bool refused = false;
        for (const LimitedRun& run : runs[i]) {
            check(run);
            built = built || run.logged;
            refused = refused || (!run.messages.empty() &&
                                  run.messages.front().find("threads of the thread pool") != std::string::npos);
        }
        // Else the sweep missed the limits where the pool's threads stop fitting.
        EXPECT_TRUE(built && refused) << "-t " << THREAD_COUNTS[i] << ": the pool was "
                                      << (built ? "built under every limit" : "never built");
    }
}

}  // namespace
}  // namespace tessaly::parallel
