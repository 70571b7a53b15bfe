// How the segment set stores its segments and occurrences: the flat table
// of ids, the shared read names and the regrouping by segment for writing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unannotated/aligned_segment_multiset.hpp"
#include "unannotated/segment_occurrences.hpp"
#include "unannotated/segment_table.hpp"

namespace tessaly::unannotated {
namespace {

TEST(SegmentTable, FindsEverySegmentAfterGrowing) {
    SegmentTable table;
    EXPECT_FALSE(table.find({0, true, 1, 2}));
    // Neighbouring positions on both strands and references, well past the
    // first room, so that the table grows several times.
    std::vector<AlignedSegment> segments;
    for (std::uint32_t i = 0; i < 3000; ++i) {
        segments.push_back({static_cast<std::int32_t>(i % 3), i % 2 == 0, i / 6, i / 6 + 1 + i % 5});
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto found = table.find_or_add(segments[i], i);
        ASSERT_TRUE(found.added) << i;
        EXPECT_EQ(found.id, i);
    }
    EXPECT_EQ(table.size(), segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_EQ(table.find(segments[i]), i);
        const auto again = table.find_or_add(segments[i], 999999);
        EXPECT_FALSE(again.added);
        EXPECT_EQ(again.id, i);
    }
    EXPECT_FALSE(table.find({0, true, 1, 1000}));
    EXPECT_FALSE(table.find({-1, true, 0, 1}));
}

TEST(ReadNames, KeepsARunOfOneNameOnce) {
    ReadNames names;
    EXPECT_EQ(names.add("m1/ccs"), 0u);
    EXPECT_EQ(names.add("m1/ccs"), 0u);  // the next block of the same read
    EXPECT_EQ(names.add("m2/ccs"), 1u);
    EXPECT_EQ(names.add("m1/ccs"), 2u);  // the same name later is kept again
    EXPECT_EQ(names.add(""), 3u);
    EXPECT_EQ(names.add("x"), 4u);
    EXPECT_EQ(names.size(), 5u);
    const std::vector<std::string> expected{"m1/ccs", "m2/ccs", "m1/ccs", "", "x"};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(names[i], expected[i]) << i;
}

TEST(AlignedSegmentMultiSet, GroupsOccurrencesBySegmentInSegmentOrder) {
    AlignedSegmentMultiSet set;
    const AlignedSegment late{0, true, 500, 600};
    const AlignedSegment early{0, false, 900, 950};  // the reverse strand sorts first
    const AlignedSegment middle{0, true, 100, 200};
    (void)set.insert(late, "r1");    // event 0
    (void)set.insert(early, "r1");   // event 1
    (void)set.insert(late, "r2");    // event 2
    (void)set.insert(middle, "r3");  // event 3
    (void)set.insert(late, "r1");    // event 4
    const OccurrencesByRank grouped = set.occurrences_in_segment_order();
    ASSERT_TRUE(set.sorted_segments);
    EXPECT_EQ(*set.sorted_segments, (std::vector<std::uint64_t>{1, 2, 0}));

    const auto lines = [&](std::size_t rank) {
        std::vector<std::string> out;
        for (const EventRef& occurrence : grouped.of_rank(rank))
            out.push_back(std::to_string(occurrence.event_id) + ":" +
                          std::string(set.occurrences.read_names[occurrence.read_name]));
        return out;
    };
    EXPECT_EQ(lines(0), (std::vector<std::string>{"1:r1"}));
    EXPECT_EQ(lines(1), (std::vector<std::string>{"3:r3"}));
    EXPECT_EQ(lines(2), (std::vector<std::string>{"0:r1", "2:r2", "4:r1"}));
}

}  // namespace
}  // namespace tessaly::unannotated
