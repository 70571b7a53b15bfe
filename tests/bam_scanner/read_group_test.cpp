/*
 * Tests how merge_read_group_tags folds read-group tag lines into one map, including an empty
 * line.
 */
#include <gtest/gtest.h>

#include "bam_scanner/read_group.hpp"

namespace tessaly::bam_scanner {
namespace {

using Line = std::vector<std::pair<std::string, std::string>>;

TEST(MergeReadGroupTags, LaterLinesWinPerTag) {
    ReadGroupTags merged;
    merge_read_group_tags(merged, Line{{"ID", "rg1"}, {"SM", "a"}, {"PL", "PACBIO"}});
    // SM appears twice in this line and its last value, c, wins, while PL from the first line
    // survives.
    merge_read_group_tags(merged, Line{{"ID", "rg2"}, {"SM", "b"}, {"SM", "c"}});
    EXPECT_EQ(merged, (ReadGroupTags{{"ID", "rg2"}, {"SM", "c"}, {"PL", "PACBIO"}}));

    ReadGroupTags untouched;
    merge_read_group_tags(untouched, Line{});
    EXPECT_TRUE(untouched.empty());
}

}  // namespace
}  // namespace tessaly::bam_scanner
