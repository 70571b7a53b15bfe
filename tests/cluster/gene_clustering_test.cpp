/*
 * Tests gene-centric clustering: group_breakpoints_by_genes puts pairs into buckets keyed by their
 * source and sink gene labels, groups each bucket by coordinates, and numbers the groups in output
 * order from a given start. bucket_by_genes is checked on its own for key order and for covering
 * every pair. The whole run is checked for equal results at any thread count, for a bounded number
 * of live threads, and for its debug records. Pairs are built from PairSpec descriptions through
 * the pair fixture's numbered and refs, and members turns each group into a list of pair numbers.
 */
#include "cluster/gene_clustering.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "logging/logger.hpp"

#include "cluster/pair_fixture.hpp"

namespace tessaly::cluster {
namespace {

using namespace test;

TEST(GeneClustering, BucketsByLabelsThenCoordinates) {
    struct Case {
        const char* what;
        std::vector<PairSpec> pairs;
        Members groups;
    };
    // With default labels keyed G1:A|G2:B, the third case's keys sort as G1:A|G0:A (pair 1),
    // G1:A|G2:B (pair 2), G5:E|G2:B (pair 0), giving {1}, {2}, {0}. In the chain case, positions 0
    // and 800 share a group through the pair at 400.
    const Case cases[] = {
        {"no pairs", {}, {}},
        {"one bucket, other references and strands apart",
         {{}, {.source_tid = 3}, {.sink_strand = false}, {.source_pos = 1100}},
         {{0, 3}, {2}, {1}}},
        {"the same place, other labels: one bucket each, in key order",
         {{.source_gid = "G5:E"}, {.sink_gid = "G0:A"}, {}},
         {{1}, {2}, {0}}},
        // Keys "a|b|c" from ("a|b", "c") and ("a", "b|c"): one bucket; the
        // coordinate texts "a|b:c" and "a:b|c" still differ.
        {"labels with a vertical bar can share a key",
         {{.source_gid = "a|b", .sink_gid = "c"}, {.source_gid = "a", .sink_gid = "b|c"}, {.source_gid = "a|c"}},
         {{1}, {0}, {2}}},
        {"keys that differ in case: the upper-case one first",
         {{.source_gid = "g1:a"}, {.source_gid = "G1:a"}},
         {{1}, {0}}},
        {"a coordinate chain inside a bucket",
         {{.source_pos = 0}, {.source_pos = 400}, {.source_pos = 800}, {.source_pos = 400, .sink_gid = "X"}},
         {{0, 1, 2}, {3}}},
    };
    for (const auto& c : cases) {
        const auto groups = group_breakpoints_by_genes(refs(numbered(c.pairs)), settings_with(500, 3, true));
        EXPECT_EQ(members(groups), c.groups) << c.what;
        // Without a start argument, ids run 0, 1, 2 in output order.
        for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].id, static_cast<std::int64_t>(i)) << c.what;
    }
    // The third argument sets the first id, so the two buckets take 7 and 8.
    const auto later = group_breakpoints_by_genes(refs(numbered({{}, {.sink_gid = "X"}})), settings_with(), 7);
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].id, 7);
    EXPECT_EQ(later[1].id, 8);
}

TEST(GeneClustering, SameGroupsAndNumbersAtEveryThreadCount) {
    const auto input = refs(test::varied_pairs(6000));
    const auto one = group_breakpoints_by_genes(input, settings_with(500, 1, true));
    // At least 1000 groups spread the work over many buckets, so a result that depended on which
    // worker finishes first would show.
    ASSERT_GE(one.size(), 1000u);
    for (const std::uint64_t threads : {2u, 8u}) {
        const auto many = group_breakpoints_by_genes(input, settings_with(500, threads, true));
        EXPECT_EQ(members(many), members(one)) << threads;
        // The ids, not only the members, must stay 0..n-1 in output order whatever the thread
        // count.
        for (std::size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i].id, static_cast<std::int64_t>(i));
    }
}

// Buckets are made by sorting on key texts compared piece by piece: they must
// come out as if the texts had been built and compared whole.
TEST(GeneBuckets, OrderedByKeyTextPlacesAscending) {
    // The labels include the empty text, bars, a colon and the byte 0xff, so comparing source and
    // sink piece by piece meets prefixes and the separator itself. std::string compares bytes as
    // unsigned, so 0xff sorts after every ASCII byte.
    const char* labels[] = {"", "a", "a|", "a|b", "b", "|", "||", "A", "a:b", "ab", "a|a", "\xff", "a\xff"};
    std::vector<types::BreakpointPair> pairs;
    for (std::size_t i = 0; i < 900; ++i) {
        // The i / 13 term shifts the sink once per round of 13: i = 0 gives labels 0 and 0, and i
        // = 13 gives 0 and 1. Without it only 13 fixed pairings would occur.
        pairs.push_back(make_pair({.source_gid = labels[(i * 7) % 13], .sink_gid = labels[(i * 11 + i / 13) % 13]}));
    }
    const GeneBuckets buckets = bucket_by_genes(types::PairRefs::to(pairs));
    std::vector<bool> seen(pairs.size(), false);
    std::string previous;
    for (std::size_t k = 0; k < buckets.size(); ++k) {
        const auto places = buckets.bucket(k);
        ASSERT_FALSE(places.empty());
        // Every place in a bucket must give this key, and keys must rise strictly from bucket to
        // bucket, so no two buckets share a key.
        const std::string key = gene_bucket_key(pairs[places.front()]);
        if (k > 0) {
            EXPECT_LT(previous, key);
        }
        for (std::size_t i = 0; i < places.size(); ++i) {
            EXPECT_EQ(gene_bucket_key(pairs[places[i]]), key);
            if (i > 0) {
                // Places inside a bucket keep ascending input order.
                EXPECT_LT(places[i - 1], places[i]);
            }
            seen[places[i]] = true;
        }
        previous = key;
    }
    // Together with the strict key order, this shows that every input place lands in exactly one
    // bucket.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(pairs.size()));
    // Empty input gives no buckets.
    EXPECT_EQ(bucket_by_genes(types::PairRefs{}).size(), 0u);
}

// Reads the Threads: line of Linux's /proc/self/status. substr(8) drops the 8-character tag, and
// stoul skips the blanks after it. Returns 0 when the file or the line is missing.
std::size_t process_threads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
    }
    return 0;
}

// Every bucket job clusters on its own worker: the process never holds much
// more than one pool's threads, however many buckets run at once.
TEST(GeneClustering, ThreadsStayBounded) {
    const auto input = refs(test::varied_pairs(20000));
    const std::size_t before = process_threads();
    std::atomic<bool> done = false;
    std::atomic<std::size_t> most = 0;
    // Samples the thread count every 200 microseconds while the clustering runs and keeps the
    // highest; short peaks between samples can go unseen.
    std::thread watcher([&] {
        while (!done) {
            most = std::max(most.load(), process_threads());
            usleep(200);
        }
    });
    const std::uint64_t threads = 64;
    (void)group_breakpoints_by_genes(input, settings_with(500, threads, true));
    done = true;
    watcher.join();
    // the watcher, the pool, the collector and the work-stealing pool's workers
    const std::size_t bound = before + 1 + threads + 1 + std::thread::hardware_concurrency() + 4;
    EXPECT_LE(most.load(), bound);
}

TEST(GeneClustering, DebugRecords) {
    // Debug level is on only around the two captured runs and is set back to Error before the
    // checks, so later tests keep a quiet log.
    logging::start(logging::Level::Debug);
    testing::internal::CaptureStderr();
    (void)group_breakpoints_by_genes(refs({}), settings_with(500, 2, true));
    const std::string empty = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    (void)group_breakpoints_by_genes(refs(numbered({{}, {}})), settings_with(500, 2, true));
    const std::string log = testing::internal::GetCapturedStderr();
    logging::start(logging::Level::Error);
    // An empty input still logs the start and end records but dispatches no bucket.
    EXPECT_EQ(empty.find("Dispatching"), std::string::npos) << empty;
    for (const char* line : {"DEBUG tessaly::cluster] Bucketing by gene\n", "] Dispatched all gene pairs\n",
                             "] Finished receiving; now cleaning up.\n"}) {
        EXPECT_NE(empty.find(line), std::string::npos) << line << "\n" << empty;
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // Two default pairs form one bucket, logged by its key, an @ part and its size of 2.
    EXPECT_NE(log.find("] Dispatching genes G1:A|G2:B@0 of size 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] Number of breakpoint pairs: 2\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tessaly::cluster
