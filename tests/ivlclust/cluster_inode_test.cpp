#include "ivlclust/cluster_inode.hpp"

#include <gtest/gtest.h>

#include "util/debug_form.hpp"

namespace tessaly::ivlclust {
namespace {

types::INode node(const char* rname, bool strand, std::int32_t first, std::int32_t last, const char* id,
                  const char* feature) {
    types::IntervalMeta meta;
    meta.rname = util::SharedText(rname);
    meta.id = util::SharedText(id);
    meta.feature = util::SharedText(feature);
    meta.strand = strand;
    return types::INode(first, last, std::move(meta));
}

TEST(ClusterINode, PrintedForm) {
    ClusterINode c{node("chr2", false, 10, 19, "novelexon3", "novelexon"), -1};
    EXPECT_EQ(c.format(), "chr2-:10-20|novelexon:novelexon3--1");
    EXPECT_EQ(util::debug_string(c), c.format());
}

}  // namespace
}  // namespace tessaly::ivlclust
