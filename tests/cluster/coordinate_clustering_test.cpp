/*
 * Checks group_breakpoints_core, which splits breakpoint pairs by contig pair, strands and labels,
 * then by gaps along the source and, within each source piece, along the sink. Inputs are built
 * from PairSpec lists with numbered and refs, and members reads back the input indices of each
 * group. The tests also check that ids come from ID_COUNTER in result order. The groups must not
 * change with the thread count or when a long run is split between jobs, and cluster_here must
 * give the same sub-groups on the calling thread. A failed job or collector must end in a stop.
 */
#include "cluster/coordinate_clustering.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/collected_jobs.hpp"
#include "logging/logger.hpp"
#include "util/stop.hpp"

#include "cluster/pair_fixture.hpp"

namespace tessaly::cluster {
namespace {

using namespace test;

// Two positions join when their gap is at most the distance, and joins chain, so 0, 400 and 800
// form one group although the ends are 800 apart. Within a source piece, pairs are ordered stably
// by sink and split at sink gaps. Distance 0 joins only equal positions, and −1 joins nothing.
// Labels are compared as joined text, so G1:A:x with B and G1:A with x:B share a bucket.
TEST(CoordinateClustering, GroupsByContigPairGapsAndLabels) {
    struct Case {
        const char* what;
        std::int32_t distance;
        std::vector<PairSpec> pairs;
        // The expected groups, each as the input indices of its pairs in group order.
        Members groups;
        // Set only for cases in which the given input order is itself under test.
        bool keep_order = false;
    };
    const Case cases[] = {
        {"one pair", 500, {{.source_pos = 7, .sink_pos = 9}}, {{0}}},
        {"source gap of exactly the distance", 500, {{.source_pos = 100}, {.source_pos = 600}}, {{0, 1}}},
        {"source gap of the distance plus one", 500, {{.source_pos = 100}, {.source_pos = 601}}, {{0}, {1}}},
        {"sink gap of the distance plus one", 500, {{.sink_pos = 100}, {.sink_pos = 601}}, {{0}, {1}}},
        {"chaining: 0, 400, 800", 500, {{.source_pos = 0}, {.source_pos = 400}, {.source_pos = 800}}, {{0, 1, 2}}},
        {"sinks 1000, 0, 450 of one source piece sort to {0, 450}, {1000}",
         500,
         {{.source_pos = 10, .sink_pos = 1000}, {.source_pos = 20, .sink_pos = 0}, {.source_pos = 30, .sink_pos = 450}},
         {{1, 2}, {0}}},
        {"equal sink positions keep input order",
         500,
         {{.source_pos = 10, .sink_pos = 7}, {.source_pos = 20, .sink_pos = 7}, {.source_pos = 30, .sink_pos = 3}},
         {{2, 0, 1}}},
        {"distance 0 keeps equal positions together",
         0,
         {{.source_pos = 5}, {.source_pos = 5}, {.source_pos = 6}},
         {{0, 1}, {2}}},
        {"a negative distance puts every pair alone", -1, {{.source_pos = 5}, {.source_pos = 5}}, {{0}, {1}}},
        {"other labels at the same place: by first pair order",
         500,
         {{.sink_gid = "G9:Z"}, {.sink_gid = "G2:B"}, {.source_gid = "G0:A"}, {.sink_gid = "G9:Z"}},
         {{2}, {1}, {0, 3}}},
        {"the same text from other labels shares a bucket",
         500,
         {{.source_gid = "G1:A:x", .sink_gid = "B"}, {.source_gid = "G1:A", .sink_gid = "x:B"}},
         {{1, 0}}},
        {"other strands and swapped references stay apart",
         500,
         {{}, {.source_strand = false}, {.sink_strand = false}, {.source_tid = 1, .sink_tid = 0}, {}},
         {{0, 4}, {2}, {1}, {3}}},
        {"a contig pair in two separated stretches is never merged",
         500,
         {{.source_pos = 100}, {.source_tid = 2}, {.source_pos = 110}},
         {{0}, {1}, {2}},
         true},
        {"groups by source piece, then sink piece",
         10,
         {{.source_pos = 100, .sink_pos = 900},
          {.source_pos = 105, .sink_pos = 100},
          {.source_pos = 500, .sink_pos = 0}},
         {{1}, {0}, {2}}},
    };
    for (const auto& c : cases) {
        const auto groups = group_breakpoints_core(refs(numbered(c.pairs, c.keep_order)), settings_with(c.distance));
        EXPECT_EQ(members(groups), c.groups) << c.what;
    }
}

// Ids are drawn from ID_COUNTER in result order. They are consecutive within one call and larger
// in each later call. Each group's only pair is checked against the matching input entry by
// address.
TEST(CoordinateClustering, GroupsPointIntoTheInputNumberedInResultOrder) {
    const auto input = refs(numbered({{.source_pos = 1}, {.source_pos = 9000}, {.source_tid = 4}}));
    const std::int64_t before = ID_COUNTER.load();
    const auto groups = group_breakpoints_core(input, settings_with());
    ASSERT_EQ(groups.size(), 3u);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].id, groups[0].id + static_cast<std::int64_t>(i));
        ASSERT_EQ(groups[i].pairs.size(), 1u);
        EXPECT_EQ(&groups[i].pairs[0], &input[i]);
    }
    EXPECT_GE(groups[0].id, before);
    // a later call continues after this one
    const auto later = group_breakpoints_core(input, settings_with());
    EXPECT_GT(later[0].id, groups[2].id);
    // an empty list takes no number
    const std::int64_t now = ID_COUNTER.load();
    EXPECT_TRUE(group_breakpoints_core(refs({}), settings_with()).empty());
    // An empty input leaves the counter where it was.
    EXPECT_EQ(ID_COUNTER.load(), now);
}

// 5000 varied pairs give at least 300 groups. 2, 8 and 64 threads must give the same members and
// the same id offsets as one thread.
TEST(CoordinateClustering, SameGroupsAndNumberingAtEveryThreadCount) {
    const auto input = refs(test::varied_pairs(5000));
    const auto one = group_breakpoints_core(input, settings_with(500, 1));
    ASSERT_GE(one.size(), 300u);
    for (const std::uint64_t threads : {2u, 8u, 64u}) {
        const auto many = group_breakpoints_core(input, settings_with(500, threads));
        EXPECT_EQ(members(many), members(one)) << threads;
        for (std::size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i].id - many[0].id, one[i].id - one[0].id);
    }
    // on the calling thread, without a pool: the same sub-groups
    std::vector<const types::BreakpointPair*> pointers = input.refs();
    std::vector<SubGroup> here;
    // cluster_here works on the calling thread, and its sub-groups must equal the pair lists of
    // the pooled groups.
    cluster_here(pointers, 500, here);
    ASSERT_EQ(here.size(), one.size());
    for (std::size_t i = 0; i < here.size(); ++i) ASSERT_EQ(here[i], one[i].pairs) << i;
}

// One pair of references holding tens of thousands of pairs is split between
// jobs, only where a source piece ends: the groups are those of the whole run.
TEST(CoordinateClustering, ALargeRunSplitBetweenJobsGivesTheGroupsOfTheWholeRun) {
    std::vector<PairSpec> specs;
    // A chained stretch longer than one job's share, then pieces of 1,000
    // pairs with sinks in two clusters and two label pairs.
    for (std::int64_t i = 0; i < 20000; ++i) specs.push_back({.source_pos = i * 5, .sink_pos = (i * 37) % 4000});
    for (std::int64_t i = 0; i < 30000; ++i) {
        // There are 30 pieces of 1,000 consecutive positions, 100,000 apart. Sinks alternate near
        // 0 and 50,000, and every third pair takes the G2:B sink label.
        specs.push_back({.source_pos = 1'000'000 + (i / 1000) * 100'000 + i % 1000,
                         .sink_pos = (i % 2) * 50'000 + i % 7,
                         .sink_gid = i % 3 == 0 ? "G2:B" : "G3:C"});
    }
    const auto input = refs(numbered(specs));
    std::vector<const types::BreakpointPair*> pointers = input.refs();
    std::vector<SubGroup> here;
    // With distance 10, the 100,000 gaps separate the pieces, and the sink clusters near 0 and
    // 50,000 separate within each piece.
    cluster_here(pointers, 10, here);
    ASSERT_GE(here.size(), 100u);
    for (const std::uint64_t threads : {1u, 4u}) {
        const auto groups = group_breakpoints_core(input, settings_with(10, threads));
        ASSERT_EQ(groups.size(), here.size()) << threads;
        for (std::size_t i = 0; i < here.size(); ++i) ASSERT_EQ(groups[i].pairs, here[i]) << threads << " " << i;
    }
}

// Long lists are searched for their contig-pair runs in pieces: a run that
// ends exactly where a piece starts, one that crosses pieces, and a contig
// pair met again after another stay as they are.
TEST(CoordinateClustering, RunsFoundAcrossTheSearchPieces) {
    // The search piece is 2^16 entries. The bounds give a run that ends exactly at one piece, a
    // four-pair run, and a run that crosses two piece boundaries. The tids 0, 1 and 0 bring the
    // first contig pair back after another.
    const std::size_t piece = std::size_t{1} << 16;
    const std::size_t bounds[] = {0, piece, piece + 4, 3 * piece + 17};
    const std::int32_t tids[] = {0, 1, 0};
    std::vector<PairSpec> specs;
    Members want;
    for (std::size_t r = 0; r + 1 < std::size(bounds); ++r) {
        auto& group = want.emplace_back();
        for (std::size_t i = bounds[r]; i < bounds[r + 1]; ++i) {
            specs.push_back({.source_pos = 100, .source_tid = tids[r]});
            group.push_back(i);
        }
    }
    // All sources sit at 100, so each run is one group. The two runs on tid 0 stay apart because
    // the tid-1 run lies between them.
    EXPECT_EQ(members(group_breakpoints_core(refs(numbered(specs, true)), settings_with(500, 4))), want);
}

TEST(CoordinateClustering, OddInputs) {
    // a thousand pairs at one place
    std::vector<PairSpec> same(1000, PairSpec{});
    auto groups = group_breakpoints_core(refs(numbered(same)), settings_with());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].pairs.size(), 1000u);
    // pairs on hundreds of contigs: one group each
    std::vector<PairSpec> spread;
    for (std::int32_t tid = 0; tid < 700; ++tid) spread.push_back({.source_tid = tid, .sink_tid = tid + 1});
    EXPECT_EQ(group_breakpoints_core(refs(numbered(spread)), settings_with()).size(), 700u);
    // labels of thousands of bytes
    const std::string long_label(20000, 'g');
    groups = group_breakpoints_core(
        refs(numbered({{.source_gid = long_label}, {.source_gid = long_label + "x"}, {.source_gid = long_label}})),
        settings_with());
    // Labels are compared in full, so a 20,000-byte label and the same label with "x" added stay
    // apart.
    EXPECT_EQ(members(groups), (Members{{0, 2}, {1}}));
    // positions far beyond 32 bits: differences are taken on the low 32 bits
    groups = group_breakpoints_core(
        refs(numbered({{.source_pos = (std::int64_t{1} << 32) + 10}, {.source_pos = (std::int64_t{1} << 33) + 20}})),
        settings_with());
    // The low 32 bits are 10 and 20, a gap of 10, so the two pairs join.
    EXPECT_EQ(members(groups), (Members{{0, 1}}));
}

// Debug logging is on only while capturing. Each expected text is matched as a substring of the
// log and stands for one stage: the pair count, the contig pair, the run length, the sub-group
// count and the Sublocal dump.
TEST(CoordinateClustering, DebugRecords) {
    logging::start(logging::Level::Debug);
    testing::internal::CaptureStderr();
    (void)group_breakpoints_core(refs({}), settings_with());
    (void)group_breakpoints_core(refs(numbered({{}, {.sink_gid = "G3:C"}})), settings_with());
    const std::string log = testing::internal::GetCapturedStderr();
    logging::start(logging::Level::Error);
    for (const char* expected : {
             "DEBUG tessaly::cluster] Number of breakpoint pairs: 0\n",
             "Number of breakpoint pairs: 2\n",
             "] from 0/to chrom 1\n",
             "] 0/chr1+ -> 1/chr2+ has group of length 2\n",
             "] Grouped 2 breakpoint pairs from contig-pair (0, true, 1, true) into 1 subgroups\n",
             "] Sublocal: [[BreakpointPair { source: Breakpoint { rname: \"chr1\", tid: 0, gid: \"G1:A\", pos: 1000, "
             "transcript_id: 0, flag: 1, strand: true }, sink: Breakpoint { rname: \"chr2\", tid: 1, gid: \"G2:B\", "
             "pos: 5000, transcript_id: 0, flag: 1, strand: true }, reversed: false, weight_compare: Equal, sa: 0, "
             "readthrough: None, mapqs_before: None, mapqs_after: None, identities_before: None, identities_after: "
             "None, total_transcript_count: 0 }], [BreakpointPair { source: Breakpoint { rname: \"chr1\"",
         }) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    }
}

// A failed job or collector fails the whole clustering: its groups would be
// missing from the run's events.
TEST(CollectedJobs, AFailedJobOrCollectorStops) {
    // Job 1 throws before sending anything; each other job sends its index.
    const auto jobs = [](std::size_t i, const parallel::Sender<int>& sender) {
        return [i, out = parallel::Sender<int>(sender)]() mutable {
            if (i == 1) throw std::runtime_error("job one failed");
            (void)out.send(static_cast<int>(i));
        };
    };
    const auto sum = [](parallel::Receiver<int> receiver) {
        int total = 0;
        while (auto value = receiver.recv()) total += *value;
        return total;
    };
    // Two jobs send 1 and 2, and the collector sums them to 3.
    EXPECT_EQ(detail::run_collected_jobs<int>(
                  2, 2,
                  [](std::size_t i, const parallel::Sender<int>& sender) {
                      return [i, out = parallel::Sender<int>(sender)]() mutable {
                          (void)out.send(static_cast<int>(i) + 1);
                      };
                  },
                  sum),
              3);
    testing::internal::CaptureStderr();
    try {
        (void)detail::run_collected_jobs<int>(4, 3, jobs, sum);
        ADD_FAILURE() << "no stop";
    } catch (const util::StopError& e) {
        EXPECT_STREQ(e.what(), "1 of 3 breakpoint clustering jobs failed; their events would be missing");
    }
    try {
        (void)detail::run_collected_jobs<int>(
            2, 2, [](std::size_t, const parallel::Sender<int>&) { return [] {}; },
            [](parallel::Receiver<int>) -> int { throw std::runtime_error("collector failed"); });
        ADD_FAILURE() << "no stop";
    } catch (const util::StopError& e) {
        EXPECT_STREQ(e.what(), "Failed to collect the breakpoint clusters");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("job one failed\n"), std::string::npos) << err;
    EXPECT_NE(err.find("collector failed\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace tessaly::cluster
