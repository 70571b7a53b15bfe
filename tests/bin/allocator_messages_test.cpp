// The release program's allocator says nothing of its own: a run kept to
// fewer processors than the machine has (taskset, a batch scheduler's
// cpuset, many containers) prints on standard error only what tessaly says.
// What MALLOC_CONF asks, on top of the program's own settings, it does
// though, although the program starts it before the C library has set up
// the environment. The sanitizer build has another allocator: these runs
// take the program built without them.

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/example_run.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::bin {
namespace {

// The first processor this test may run on, which its child may then too.
int first_own_processor() {
    cpu_set_t own;
    if (sched_getaffinity(0, sizeof own, &own) != 0) return 0;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (CPU_ISSET(processor, &own)) return processor;
    }
    return 0;
}

TEST(Allocator, SaysNothingUnderAnAffinityOfOneProcessor) {
    if (std::string(TESSALY_PLAIN_BINARY).empty()) {
        GTEST_SKIP() << "needs tessaly built without sanitizers: configure with -DTESSALY_PLAIN_BINARY=PATH";
    }
    if (sysconf(_SC_NPROCESSORS_CONF) < 2) GTEST_SKIP() << "one processor: every affinity covers them all";
    test::TempDir dir;
    const std::vector<std::vector<std::string>> commands = {
        {"--version"},
        {"discover", "-t", "2", "-g", test::EXAMPLE_GENES, "-o", "run", test::EXAMPLE_READS},
        {"gff-cache", "-g", test::EXAMPLE_GENES, "-b", "genes.bin"},
    };
    test::ProcessOptions options;
    options.working_directory = dir.path();
    options.only_processor = first_own_processor();
    options.environment["MALLOC_CONF"] = std::nullopt;  // the program's own settings alone
    for (const auto& command : commands) {
        std::vector<std::string> args{TESSALY_PLAIN_BINARY};
        args.insert(args.end(), command.begin(), command.end());
        const test::ProcessResult run = test::run_process(args, options);
        EXPECT_EQ(run.status, 0) << command.front() << "\n" << run.err;
        EXPECT_EQ(run.err.find("<jemalloc>"), std::string::npos) << command.front() << "\n" << run.err;
    }
}

struct ConfCase {
    std::string_view conf;
    std::vector<std::string_view> expected;  // each found in standard error
};

// stats_print writes jemalloc's settings on standard error at exit; its
// options mdablxeh leave out all but them.
const std::vector<ConfCase> CONF_CASES = {
    {"bogus:1", {"<jemalloc>: Invalid conf pair: bogus:1"}},
    // The built-in settings hold beneath MALLOC_CONF...
    {"stats_print:true,stats_print_opts:mdablxeh", {"opt.thp: \"always\"", "opt.metadata_thp: \"auto\""}},
    // ...and it overrides them.
    {"stats_print:true,stats_print_opts:mdablxeh,thp:never", {"opt.thp: \"never\"", "opt.metadata_thp: \"auto\""}},
};

TEST(Allocator, TakesMallocConfOverItsBuiltInSettings) {
    if (std::string(TESSALY_PLAIN_BINARY).empty()) {
        GTEST_SKIP() << "needs tessaly built without sanitizers: configure with -DTESSALY_PLAIN_BINARY=PATH";
    }
    for (const ConfCase& conf : CONF_CASES) {
        test::TempDir dir;
        test::ProcessOptions options;
        options.working_directory = dir.path();
        options.environment["MALLOC_CONF"] = std::string(conf.conf);
        // A run that ends by returning from main: --version ends at once,
        // without the exit handlers that print jemalloc's statistics.
        const test::ProcessResult run = test::run_process(
            {TESSALY_PLAIN_BINARY, "gff-cache", "-g", test::EXAMPLE_GENES, "-b", "genes.bin"}, options);
        EXPECT_EQ(run.status, 0) << conf.conf << "\n" << run.err;
        for (const std::string_view expected : conf.expected) {
            EXPECT_NE(run.err.find(expected), std::string::npos) << conf.conf << ": no " << expected << "\n" << run.err;
        }
    }
}

}  // namespace
}  // namespace tessaly::bin
