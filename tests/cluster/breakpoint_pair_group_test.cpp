/*
 * Checks the statistics a BreakpointPairGroup derives from its pairs: the mode of each side, full
 * coordinates, the two orderings and the keyed sorts that follow them, the Phred mean and minimum
 * of mapping qualities, distinct read counts and the mean breakpoint distance. Groups are built
 * from fixture pairs with at, make_pair and group_of. edit changes one pair of a built group
 * before the statistic is read. Each test compares results with worked numbers or with a plain
 * reference computation, such as a stable sort by the comparison functions.
 */
#include "cluster/breakpoint_pair_group.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/group_order.hpp"
#include "logging/logger.hpp"

#include "cluster/pair_fixture.hpp"

namespace tessaly::cluster {
namespace {

using namespace test;

// Every sink is fixed at 5000, so only the source positions decide the mode.
BreakpointPairGroup with_source_positions(const std::vector<std::int64_t>& positions) {
    std::vector<types::BreakpointPair> pairs;
    for (const auto pos : positions) pairs.push_back(at(pos, 5000));
    return group_of(std::move(pairs));
}

// The mode is taken on the low 32 bits of each position, read as a signed int32: 2^32 + 5 counts
// with 5, and 2^31 twice wraps to INT32_MIN. A tie goes to the smallest value whatever the input
// order.
TEST(GroupMode, MostCommonPositionSmallestOnTies) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> positions;
        std::int32_t mode;
    };
    // More than fit the small-group buffer, unsorted: 1000, 990, 980 and 970
    // come 29 times each, 960, 950 and 940 28 times.
    std::vector<std::int64_t> many;
    // i % 7 cycles through seven positions. 200 = 7·28 + 4, so the first four, 1000 down to 970,
    // get one extra each and tie at 29, and the smallest of them, 970, wins.
    for (int i = 0; i < 200; ++i) many.push_back(1000 - (i % 7) * 10);
    const Case cases[] = {
        {"tie of 100 and 200 goes to 100", {100, 100, 200, 200, 300}, 100},
        {"unsorted tie", {300, 200, 100, 200, 100}, 100},
        {"single pair", {42}, 42},
        {"clear winner", {5, 9, 9, 1}, 9},
        {"low 32 bits: 2^32 + 5 counts as 5", {(std::int64_t{1} << 32) + 5, 5, 7}, 5},
        {"low 32 bits wrap to negative", {std::int64_t{1} << 31, std::int64_t{1} << 31, 3}, INT32_MIN},
        {"a large unsorted group", many, 970},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(with_source_positions(c.positions).mode(Side::Source), c.mode) << c.what;
    }
}

// The two sides are independent: the source tie between 10 and 20 goes to 10, while the sink 50,
// met twice, beats 70 and 60.
TEST(GroupMode, EachSideOnItsOwn) {
    const auto group = group_of({at(10, 70), at(20, 50), at(20, 50), at(10, 60)});
    EXPECT_EQ(group.mode(Side::Source), 10);
    EXPECT_EQ(group.mode(Side::Sink), 50);
    const Modes both = group.modes();
    EXPECT_EQ(both.source, 10);
    EXPECT_EQ(both.sink, 50);
}

TEST(GroupMode, BothModesAtOnceMatchEachSideInLargeGroups) {
    // Past the small-group buffer for both sides together; the sinks in
    // order, as coordinate clustering leaves them, or not.
    for (const bool sinks_in_order : {true, false}) {
        std::vector<types::BreakpointPair> pairs;
        for (int i = 0; i < 150; ++i) {
            // In-order sinks climb by one every three pairs. The other formula scatters them over
            // 11 values, so modes() must give the same result whether or not the sinks are
            // ordered.
            const std::int64_t sink = sinks_in_order ? 5000 + i / 3 : 5000 + (i * 37) % 11;
            pairs.push_back(at(1000 - (i % 7) * 10, sink));
        }
        const auto group = group_of(std::move(pairs));
        const Modes both = group.modes();
        EXPECT_EQ(both.source, group.mode(Side::Source)) << sinks_in_order;
        EXPECT_EQ(both.sink, group.mode(Side::Sink)) << sinks_in_order;
    }
}

// Names and strands come from the first pair only, while positions are the group mode minus one.
// Sources 100, 300 and 300 give mode 300 and 299. Sinks 0, 0 and 7 give mode 0 and −1. The second
// pair's other tids do not change the names.
TEST(GroupCoordinates, NamesAndStrandsOfTheFirstPairPositionsOfAll) {
    auto first = make_pair({.source_pos = 100, .sink_pos = 0, .source_strand = false});
    auto second = make_pair({.source_pos = 300, .sink_pos = 0, .source_tid = 5, .sink_tid = 6});
    const auto group = group_of({first, second, at(300, 7)});
    const auto [source, sink] = group.get_full_coordinates();
    EXPECT_EQ(source, (ReferencePos{"chr1", false, 299}));
    EXPECT_EQ(sink, (ReferencePos{"chr2", true, -1}));
    EXPECT_EQ(source.format(), "chr1:299-");
    EXPECT_EQ(sink.format(), "chr2:-1+");  // a mode of 0 prints its minus sign
    EXPECT_EQ(group_of({at(1000, 5000)}).get_full_coordinates().first.format(), "chr1:999+");
}

// compare looks at the first pair's source tid, then at the source mode: later has mode 200, above
// 150.
TEST(GroupOrder, CompareByFirstSourceTidThenSourceMode) {
    const auto low_tid = group_of({make_pair({.source_pos = 900, .source_tid = 0})});
    const auto high_tid = group_of({make_pair({.source_pos = 100, .source_tid = 1})});
    const auto later = group_of({at(200, 1), at(200, 1), at(100, 1)});
    EXPECT_EQ(BreakpointPairGroup::compare(low_tid, high_tid), std::strong_ordering::less);
    EXPECT_EQ(BreakpointPairGroup::compare(later, group_of({at(150, 9)})), std::strong_ordering::greater);
    // sink positions and labels take no part
    EXPECT_EQ(BreakpointPairGroup::compare(group_of({at(100, 1)}), group_of({at(100, 9000)})),
              std::strong_ordering::equal);
}

// compare_coordinates puts the reverse strand before the forward strand at the same position.
TEST(GroupOrder, CompareCoordinatesThenCompare) {
    const auto forward = group_of({make_pair({.source_pos = 100})});
    const auto reverse = group_of({make_pair({.source_pos = 100, .source_strand = false})});
    EXPECT_EQ(BreakpointPairGroup::compare_coordinates(reverse, forward), std::strong_ordering::less);
    // the same names and positions on other tids: the tid decides
    const auto other_tid = group_of({make_pair({.source_pos = 100, .source_tid = 3})});
    auto renamed = other_tid;
    edit(renamed, 0).source.rname = "chr1";
    EXPECT_EQ(BreakpointPairGroup::compare_coordinates(forward, renamed), std::strong_ordering::less);
    // A different transcript index, the third argument of at, leaves the two groups equal.
    EXPECT_EQ(BreakpointPairGroup::compare_coordinates(forward, group_of({at(100, 5000, 9)})),
              std::strong_ordering::equal);
    // names decide before tids
    auto late_name = forward;
    edit(late_name, 0).source.rname = "chr9";
    EXPECT_EQ(BreakpointPairGroup::compare_coordinates(late_name, other_tid), std::strong_ordering::greater);
}

// The sorts with keys worked out once give what a stable sort by the
// comparison functions gives.
TEST(GroupOrder, KeyedSortsMatchStableSortsByTheComparisons) {
    // 300 groups of one to four pairs, with positions taken from small moduli, so many keys tie
    // and the order of equal keys is tested. The group id records each group's original place.
    std::vector<BreakpointPairGroup> groups;
    for (int i = 0; i < 300; ++i) {
        std::vector<types::BreakpointPair> pairs;
        for (int k = 0; k <= i % 4; ++k) {
            pairs.push_back(make_pair({.source_pos = (i * 7919 + k * 13) % 50,
                                       .sink_pos = (i * 104729) % 30,
                                       .source_tid = i % 3,
                                       .source_strand = (i / 3) % 2 == 0,
                                       .sink_tid = (i / 7) % 2}));
        }
        groups.push_back(group_of(std::move(pairs), i));
    }
    const auto ids = [](const std::vector<BreakpointPairGroup>& list) {
        std::vector<std::int64_t> out;
        for (const auto& g : list) out.push_back(g.id);
        return out;
    };
    auto expected = groups;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return BreakpointPairGroup::compare(a, b) < 0; });
    auto sorted = groups;
    sort_groups(sorted);
    EXPECT_EQ(ids(sorted), ids(expected));

    expected = groups;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return BreakpointPairGroup::compare_coordinates(a, b) < 0; });
    sorted = groups;
    // sort_groups_by_coordinates also returns the full coordinates of each group in sorted order,
    // which must match a fresh computation for each group.
    const std::vector<FullCoordinates> coordinates = sort_groups_by_coordinates(sorted);
    EXPECT_EQ(ids(sorted), ids(expected));
    ASSERT_EQ(coordinates.size(), sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(coordinates[i], sorted[i].get_full_coordinates());
}

// Only the mapq lists vary here; position 1 on both sides plays no part.
types::BreakpointPair with_mapqs(std::optional<std::vector<std::uint8_t>> before,
                                 std::optional<std::vector<std::uint8_t>> after = std::nullopt) {
    auto pair = at(1, 1);
    pair.mapqs_before = std::move(before);
    pair.mapqs_after = std::move(after);
    return pair;
}

// Each quality q becomes an error probability of 10^(−q/10). These are averaged over every value
// of every list and turned back into a quality. The minimum skips 255, which counts only toward
// the mean. Pairs without a list are skipped, and no values at all give neither a mean nor a
// minimum.
TEST(GroupMeanMin, PhredMeanOfErrorProbabilities) {
    using Q = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        std::vector<types::BreakpointPair> pairs;
        std::optional<std::uint8_t> min;
        std::optional<double> mean;
    };
    const Case cases[] = {
        {"60 and 60", {with_mapqs(Q{60}), with_mapqs(Q{60})}, 60, 60.0},
        {"10 and 30 over two pairs", {with_mapqs(Q{10}), with_mapqs(Q{30})}, 10, -10.0 * std::log10(0.0505)},
        {"10 and 30 in one list", {with_mapqs(Q{10, 30})}, 10, -10.0 * std::log10(0.0505)},
        {"a single 0", {with_mapqs(Q{0})}, 0, 0.0},
        {"255 counts toward the mean only", {with_mapqs(Q{255}), with_mapqs(Q{255})}, std::nullopt, 255.0},
        {"no lists", {with_mapqs(std::nullopt), with_mapqs(std::nullopt)}, std::nullopt, std::nullopt},
        {"empty lists", {with_mapqs(Q{})}, std::nullopt, std::nullopt},
        {"pairs without a list are skipped", {with_mapqs(std::nullopt), with_mapqs(Q{20})}, 20, 20.0},
        {"the other side is not read", {with_mapqs(std::nullopt, Q{5})}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const MeanMin result = group_of(c.pairs).meanmin(MapqSide::Before);
        EXPECT_EQ(result.min, c.min) << c.what;
        ASSERT_EQ(result.mean.has_value(), c.mean.has_value()) << c.what;
        if (c.mean) {
            EXPECT_NEAR(*result.mean, *c.mean, 1e-9) << c.what;
            // A mean of 0 must not come out as −0.0, which −10·log10(1) gives if the sign is not
            // handled.
            EXPECT_FALSE(std::signbit(*result.mean)) << c.what;
        }
    }
    EXPECT_NEAR(*group_of({with_mapqs(Q{10}), with_mapqs(Q{30})}).meanmin(MapqSide::Before).mean, 12.967, 1e-3);
    EXPECT_EQ(group_of({with_mapqs(std::nullopt, Q{7, 9})}).meanmin(MapqSide::After).min, 7);
    // An empty group gives no mean.
    EXPECT_EQ(group_of({}).meanmin(MapqSide::After).mean, std::nullopt);
}

// Trace logging is on only while stderr is captured, then set back to Error so that other tests
// stay quiet.
TEST(GroupMeanMin, TraceRecord) {
    logging::start(logging::Level::Trace);
    testing::internal::CaptureStderr();
    (void)group_of({with_mapqs(std::vector<std::uint8_t>{60, 60})}).meanmin(MapqSide::Before);
    (void)group_of({with_mapqs(std::nullopt)}).meanmin(MapqSide::Before);
    const std::string log = testing::internal::GetCapturedStderr();
    logging::start(logging::Level::Error);
    // Two 60s give an error of 1e-6 each, a sum of 0.000002 over a count of 2, and a mean of 60.
    EXPECT_NE(log.find("TRACE tessaly::types] sum: 0.000002. count: 2. min: 60. mean_error: Some(1e-6). mean: "
                       "Some(60.0)"),
              std::string::npos)
        << log;
    // With nothing counted, the minimum is recorded as 255 and both means as None.
    EXPECT_NE(log.find("sum: 0. count: 0. min: 255. mean_error: None. mean: None"), std::string::npos) << log;
}

// Distinct names are counted over the source transcript of each pair. A merged transcript
// contributes its read_names instead of its own name, an empty merged list falls back to the name,
// and an index past the list counts as its decimal text: {99, 99, 0} gives "99" and "a", so 2.
TEST(GroupNumReads, DistinctReadNames) {
    std::vector<transcript::Transcript> reads = {read_with("a", {}), read_with("b", {}), read_with("x", {}),
                                                 read_with("y", {})};
    reads[2].read_names = std::vector<std::string>{"a", "b"};  // merged reads
    reads[3].read_names = std::vector<std::string>{};          // an empty list: its own name counts
    struct Case {
        const char* what;
        std::vector<std::uint64_t> transcripts;
        std::uint64_t reads;
    };
    const Case cases[] = {
        {"two pairs of one transcript", {0, 0}, 1},
        {"merged names a, b and a transcript named a", {2, 0}, 2},
        {"an empty merged list", {3}, 1},
        {"an index outside the list counts as its decimal text", {99, 99, 0}, 2},
        {"no pairs", {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<types::BreakpointPair> pairs;
        for (const auto t : c.transcripts) pairs.push_back(at(1, 1, t));
        EXPECT_EQ(group_of(pairs).num_reads(reads), c.reads) << c.what;
    }
    // only the source side's index is read
    auto pair = at(1, 1, 0);
    pair.sink.transcript_id = 1;
    EXPECT_EQ(group_of({pair, at(1, 1, 0)}).num_reads(reads), 1u);
}

// The mean is taken over both sides of each pair's distance from that side's mode: (0 + 0 + 3) / 6
// = 0.5. A sink at 56 against mode 50 gives (3 + 6) / 6 = 1.5. An empty group gives 0.
TEST(GroupBreakpointMeanDistance, MeanDeviationFromTheModes) {
    EXPECT_EQ(group_of({at(10, 50)}).breakpoint_mean_distance(), 0.0);
    EXPECT_EQ(group_of({at(10, 50), at(10, 50), at(13, 50)}).breakpoint_mean_distance(), 0.5);
    EXPECT_EQ(group_of({at(10, 50), at(10, 50), at(13, 56)}).breakpoint_mean_distance(), 1.5);
    EXPECT_EQ(group_of({}).breakpoint_mean_distance(), 0.0);
}

}  // namespace
}  // namespace tessaly::cluster
