/*
 * Tests block_order, sort_blocks and group_by_reference. block_order returns a negative, zero or
 * positive int, comparing query start, then query end, then reference index, then strand, then
 * label. sort_blocks must keep blocks that compare equal in their input order. group_by_reference
 * must cut a vector into runs of adjacent blocks sharing reference and strand, with each run
 * pointing into the original storage.
 */
#include <gtest/gtest.h>

#include "transcript/block_order.hpp"

namespace tessaly::transcript {
namespace {

types::Interval block(std::int64_t qstart, std::int64_t qend, std::int32_t tid, bool strand, std::string gid = "",
                      std::int64_t pos = 0) {
    types::Interval b;
    // pos takes no part in the order, so the tests use it as a tag to follow blocks through the
    // sort.
    b.qstart = qstart, b.qend = qend, b.tid = tid, b.strand = strand, b.gid = std::move(gid), b.pos = pos;
    return b;
}

TEST(BlockOrder, ComparesQueryRangeThenReferenceStrandAndLabel) {
    struct Case {
        std::string_view what;
        types::Interval less, greater;
    };
    // Each case ties on every key before the one it tests. qstart -5 sorts first although its
    // qend, tid and strand are all larger. The byte "\xc3" must sort above 'Z', which holds only
    // when bytes compare as unsigned.
    const Case cases[] = {
        {"qstart", block(-5, 100, 9, true), block(0, 1, 0, false)},
        {"qend", block(0, 10, 9, true), block(0, 11, 0, false)},
        {"tid", block(0, 10, -1, true), block(0, 10, 0, false)},
        {"minus strand first", block(0, 10, 1, false), block(0, 10, 1, true)},
        {"label prefix first", block(0, 10, 1, true, "G1"), block(0, 10, 1, true, "G1:A")},
        {"label bytes unsigned", block(0, 10, 1, true, "Z"), block(0, 10, 1, true, "\xc3")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(block_order(c.less, c.greater) < 0);
        EXPECT_TRUE(block_order(c.greater, c.less) > 0);
    }
    // The two blocks differ only in pos (10 against 99), and the result is still 0.
    EXPECT_TRUE(block_order(block(1, 2, 3, true, "x", 10), block(1, 2, 3, true, "x", 99)) == 0);
}

TEST(BlockOrder, SortKeepsEqualBlocksInTheirOrder) {
    std::vector<types::Interval> blocks = {block(50, 90, 0, true, "", 1), block(0, 50, 1, true, "", 2),
                                           block(0, 50, 1, true, "", 3), block(0, 40, 2, true, "", 4),
                                           block(0, 50, 1, false, "", 5)};
    sort_blocks(blocks);
    std::vector<std::int64_t> order;
    for (const auto& b : blocks) order.push_back(b.pos);
    // Trace: among the blocks with qstart 0, qend 40 comes first (pos 4). Of the three with qend
    // 50 on tid 1, the minus strand comes first (pos 5), then pos 2 and 3 in their input order.
    // The block with qstart 50 comes last (pos 1).
    EXPECT_EQ(order, (std::vector<std::int64_t>{4, 5, 2, 3, 1}));
}

TEST(GroupByReference, CutsRunsOfEqualReferenceAndStrand) {
    const std::vector<types::Interval> blocks = {block(0, 1, 0, true), block(1, 2, 0, true), block(2, 3, 1, false),
                                                 block(3, 4, 0, true), block(4, 5, 0, false)};
    const auto runs = group_by_reference(blocks);
    std::vector<std::size_t> sizes;
    for (const auto& run : runs) sizes.push_back(run.size());
    // Block 3 is on tid 0, plus strand, like blocks 0 and 1, but it is not adjacent to them, so it
    // opens a new run.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 1, 1, 1}));
    // A run is a view into blocks, not a copy: the third run starts at the fourth element.
    EXPECT_EQ(runs[2].data(), blocks.data() + 3);
    EXPECT_TRUE(group_by_reference({}).empty());
}

}  // namespace
}  // namespace tessaly::transcript
