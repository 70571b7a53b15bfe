// Small runs under every limit on their address space (`ulimit -v`) from
// below what the loader needs up to 64 MiB, a MiB apart: where the program
// starts at all, memory runs out first in its own start-up and that of its
// libraries (jemalloc's, the C++ runtime's, static objects), then in the
// run. Each run completes, or ends with status 101 and the out-of-memory
// message of its subcommand, from its first allocation on; below the
// loader's floor the loader ends it (127). Never a signal. The sanitizers
// cannot start under such a limit: these runs take the program built
// without them.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/example_run.hpp"
#include "support/memory_limits.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "util/stop.hpp"

namespace tessaly::bin {
namespace {

constexpr rlim_t MIB = rlim_t{1} << 20;
constexpr rlim_t HIGHEST = 64 * MIB;
// What the loader maps before the program runs takes some 13 MiB.
constexpr rlim_t LOWEST = 4 * MIB;

struct Command {
    std::string name;
    std::vector<std::string> arguments;
    std::string_view out_of_memory;
    // Threads' stacks are address space too: a run whose threads cannot all
    // start says so instead ("failed to spawn thread", naming -t).
    bool starts_threads = false;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"--version", {"--version"}, util::OUT_OF_MEMORY},
        {"discover -t 1",
         {"discover", "-t", "1", "-g", test::EXAMPLE_GENES, "-o", "s", test::EXAMPLE_READS},
         util::OUT_OF_MEMORY,
         true},
        {"discover",
         {"discover", "-g", test::EXAMPLE_GENES, "-o", "s", test::EXAMPLE_READS},
         util::OUT_OF_MEMORY,
         true},
        {"gff-cache", {"gff-cache", "-g", test::EXAMPLE_GENES, "-b", "c.bin"}, util::OUT_OF_MEMORY_WITHOUT_THREADS},
    };
    return all;
}

struct LimitedRun {
    const Command* command = nullptr;
    rlim_t limit = 0;
    test::ProcessResult result;
};

// Every command under every limit, on a few threads at once, each run in a
// folder of its own.
std::vector<LimitedRun> run_all() {
    std::vector<LimitedRun> runs;
    for (const Command& command : commands()) {
        for (rlim_t limit = LOWEST; limit <= HIGHEST; limit += MIB) runs.push_back({&command, limit, {}});
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < runs.size(); i = next++) {
            test::TempDir dir;
            test::ProcessOptions options;
            options.working_directory = dir.path();
            options.limits = {{RLIMIT_AS, runs[i].limit}};
            std::vector<std::string> args{TESSALY_PLAIN_BINARY};
            args.insert(args.end(), runs[i].command->arguments.begin(), runs[i].command->arguments.end());
            runs[i].result = test::run_process(args, options);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    return runs;
}

// The lines of standard error that are not log records (those start with
// their time in brackets).
std::vector<std::string> messages(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with('[')) lines.push_back(line);
    }
    return lines;
}

TEST(StartUpMemoryLimits, EveryRunCompletesOrSaysItsCommandRanOutOfMemory) {
    if (std::string(TESSALY_PLAIN_BINARY).empty()) {
        GTEST_SKIP() << "needs tessaly built without sanitizers: configure with -DTESSALY_PLAIN_BINARY=PATH";
    }
    const std::vector<LimitedRun> runs = run_all();
    for (const Command& command : commands()) {
        rlim_t started = 0;  // the least limit at which the loader started the program
        std::size_t out_of_memory = 0;
        for (const LimitedRun& run : runs) {
            if (run.command != &command) continue;
            const std::string what = command.name + " under " + test::in_mib(run.limit) + ":\n" + run.result.err;
            const int status = run.result.status;
            if (status != 0 && status != 101 && status != 127) {
                ADD_FAILURE() << "status " << status << " (above 128: a signal); " << what;
                continue;
            }
            if (status == 127) {
                EXPECT_EQ(started, 0u) << "the loader failed above a limit at which it had started the program; "
                                       << what;
                continue;
            }
            if (started == 0) started = run.limit;
            if (status == 0) continue;
            const std::vector<std::string> lines = messages(run.result.err);
            if (lines.size() == 1 && lines.front() == command.out_of_memory) {
                ++out_of_memory;
            } else {
                EXPECT_TRUE(command.starts_threads && lines.size() == 1 &&
                            lines.front().starts_with("failed to spawn thread"))
                    << what;
            }
        }
        EXPECT_NE(started, 0u) << command.name << ": the loader never started the program";
        EXPECT_NE(started, LOWEST) << command.name << ": the loader started the program under every limit";
        EXPECT_GT(out_of_memory, 0u) << command.name << ": no run ran out of memory";
    }
}

}  // namespace
}  // namespace tessaly::bin
