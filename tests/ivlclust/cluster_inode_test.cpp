/*
 * Checks the printed form of a cluster node: coordinates 10–19 print as 10-20, followed by
 * feature:name and the cluster id -1, and debug_string gives the same text.
 */
#include "ivlclust/cluster_inode.hpp"

#include <gtest/gtest.h>

#include "transcript/gtf_fixture.hpp"
#include "util/debug_form.hpp"

namespace tessaly::ivlclust {
namespace {

TEST(ClusterINode, PrintedForm) {
    ClusterINode c{transcript::testing::node(10, 19, "novelexon3", "novelexon", "chr2", false), -1};
    EXPECT_EQ(c.format(), "chr2-:10-20|novelexon:novelexon3--1");
    EXPECT_EQ(util::debug_string(c), c.format());
}

}  // namespace
}  // namespace tessaly::ivlclust
