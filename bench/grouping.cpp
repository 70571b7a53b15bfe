// Times the grouping of breakpoint pairs into events on generated pairs with
// realistic event sizes: a few events of thousands of reads, many of 2 to 10
// reads, and a long tail of single pairs, with some reads far from their
// event's breakpoint and some carrying a rare third gene. For each thread
// count it times the coordinate sort of the pairs and the grouping with
// removal (default settings), by coordinates and by gene buckets, and prints
// pairs per second of the first and of the fastest round. The first rounds
// pay for the first touch of fresh memory, which is costly on some
// virtual machines; the fastest rounds run on memory already touched.
//   grouping [pairs (default 1000000)] [rounds (default 3)] [threads... (default 2 8)]
// Each thread count runs in a child process of its own, since the process's
// work-stealing pool is built once. Wall times on a shared machine are noisy.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cli/settings.hpp"
#include "cluster/grouping_with_removal.hpp"
#include "parallel/global_pool.hpp"
#include "transcript/transcript.hpp"
#include "types/pair_sort.hpp"

namespace {

using namespace tessaly;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t REFERENCES = 24;
constexpr std::int64_t GENE_SPAN = 60000;  // one gene label per stretch of this many bases

struct Input {
    std::vector<types::BreakpointPair> pairs;  // in no particular order
    std::vector<transcript::Transcript> reads;
};

std::string gene_label(std::int32_t tid, std::int64_t pos) {
    const std::string id = std::to_string(tid) + "_" + std::to_string(pos / GENE_SPAN);
    return "ENSG" + id + ":GENE" + id;
}

types::Breakpoint side(std::int32_t tid, bool strand, std::int64_t pos, std::uint64_t read) {
    return {.rname = "chr" + std::to_string(tid + 1),
            .gid = gene_label(tid, pos),
            .pos = pos,
            .transcript_id = read,
            .tid = tid,
            .flag = 9,
            .strand = strand};
}

// One event's reads: most at the breakpoint, some a few bases off, a few far
// off; some reads carry a third, rare gene.
void add_event(Input& input, std::mt19937_64& random, std::size_t reads, std::size_t limit) {
    std::uniform_int_distribution<std::int32_t> reference(0, REFERENCES - 1);
    std::uniform_int_distribution<std::int64_t> position(10000, 200'000'000);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::int64_t> jitter(-30, 30);
    std::uniform_int_distribution<std::int64_t> far(1500, 3000);
    const std::int32_t source_tid = reference(random), sink_tid = reference(random);
    const bool source_strand = percent(random) < 50, sink_strand = percent(random) < 50;
    const std::int64_t source_pos = position(random), sink_pos = position(random);
    for (std::size_t r = 0; r < reads && input.pairs.size() < limit; ++r) {
        const auto read = static_cast<std::uint64_t>(input.reads.size());
        const auto offset = [&] {
            const int roll = percent(random);
            return roll < 80 ? 0 : roll < 99 ? jitter(random) : far(random);
        };
        types::BreakpointPair pair;
        pair.source = side(source_tid, source_strand, source_pos + offset(), read);
        pair.sink = side(sink_tid, sink_strand, sink_pos + offset(), read);
        pair.mapqs_before = std::vector<std::uint8_t>{60};
        pair.mapqs_after = std::vector<std::uint8_t>{60};

        transcript::Transcript t;
        t.name = "read" + std::to_string(read) + "/ccs";
        for (const auto* breakpoint : {&pair.source, &pair.sink}) {
            types::Interval block;
            block.gid = breakpoint->gid;
            t.intervals.push_back(std::move(block));
        }
        if (percent(random) < 5) {
            types::Interval block;
            block.gid = gene_label(reference(random), position(random));
            t.intervals.push_back(std::move(block));
        }
        input.reads.push_back(std::move(t));
        input.pairs.push_back(std::move(pair));
    }
}

Input generate(std::size_t count) {
    std::mt19937_64 random(20240601);
    Input input;
    input.pairs.reserve(count);
    input.reads.reserve(count);
    for (int i = 0; i < 5; ++i) add_event(input, random, 3000, count);
    std::uniform_int_distribution<std::size_t> small(2, 10);
    while (input.pairs.size() < count * 2 / 5) add_event(input, random, small(random), count);
    while (input.pairs.size() < count) add_event(input, random, 1, count);
    std::shuffle(input.pairs.begin(), input.pairs.end(), random);
    return input;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

struct Step {
    const char* name;
    std::vector<double> seconds;
    std::size_t groups = 0;
};

void run(const Input& input, std::size_t threads, int rounds) {
    parallel::start_global_pool(threads);
    cli::Settings base;
    base.threads = threads;
    auto coordinates = std::make_shared<const cli::Settings>(base);
    base.gene_centric_clustering = true;
    auto genes = std::make_shared<const cli::Settings>(base);

    Step sort{"coordinate sort", {}}, by_coordinates{"grouping, coordinates", {}},
        by_genes{"grouping, gene-centric", {}};
    std::vector<types::BreakpointPair> sorted;
    for (int round = 0; round < rounds; ++round) {
        auto copy = input.pairs;
        sorted.clear();
        auto start = Clock::now();
        sorted = types::sort_pairs(std::move(copy));
        sort.seconds.push_back(seconds_since(start));
    }
    const auto refs = types::PairRefs::to(sorted);
    for (int round = 0; round < rounds; ++round) {
        for (auto [step, settings] : {std::pair{&by_coordinates, coordinates}, std::pair{&by_genes, genes}}) {
            const auto start = Clock::now();
            const auto groups = cluster::group_breakpoints_with_removal(refs, settings, input.reads);
            step->seconds.push_back(seconds_since(start));
            step->groups = groups.size();
        }
    }
    const double pairs = static_cast<double>(input.pairs.size());
    std::printf("%zu threads\n", threads);
    for (const Step* step : {&sort, &by_coordinates, &by_genes}) {
        const double first = step->seconds.front();
        const double best = *std::min_element(step->seconds.begin(), step->seconds.end());
        std::printf("  %-23s first %6.3f s (%5.2f M pairs/s), fastest %6.3f s (%5.2f M pairs/s)", step->name, first,
                    pairs / first / 1e6, best, pairs / best / 1e6);
        if (step->groups > 0) std::printf(", %zu groups", step->groups);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<std::size_t> thread_counts;
    for (int i = 3; i < argc; ++i) thread_counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (thread_counts.empty()) thread_counts = {2, 8};

    const Input input = generate(count);
    std::printf("%zu pairs of %zu reads, %d rounds\n", input.pairs.size(), input.reads.size(), rounds);
    std::fflush(stdout);
    for (const std::size_t threads : thread_counts) {
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            run(input, threads, rounds);
            std::fflush(stdout);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
}
