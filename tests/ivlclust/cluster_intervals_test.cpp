// The sweep of novel exon clustering, run through the set's clustering:
// which segments join one cluster, and how clusters are numbered.

#include "ivlclust/cluster_intervals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "annotation/load.hpp"
#include "support/segment_sets.hpp"

namespace tessaly::ivlclust {
namespace {

using unannotated::AlignedSegment;

// A segment's tid indexes this list, so the names are in header order.
const std::vector<std::string> NAMES{"chr1", "chr2", "chr3"};

// Built once from an empty gene list and reused; with no genes, every cluster and segment is
// labelled N/A.
const annotation::Annotation& no_genes() {
    static const annotation::Annotation annotation = annotation::build_annotation({});
    return annotation;
}

// Segments are {tid, strand, start, stop} with stop excluded. So 100-200 and 199-300 share base
// 199 and join, while 100-200 and 200-300 stay apart. Cluster numbers follow the sorted order, not
// the input order. The last case uses 2147483647, the largest int32, so an end at the top of the
// range must cluster without overflow.
TEST(ClusterIntervals, JoinsSegmentsThatShareABase) {
    struct Case {
        std::string name;
        std::vector<AlignedSegment> segments;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one shared base joins",
         {{0, true, 100, 200}, {0, true, 199, 300}},
         {"chr1\t100\t300\tCID0:N2:N/A\t+\tchr1+:100-200|N/A/chr1+:199-300|N/A"}},
        {"touching stays apart",
         {{0, true, 200, 300}, {0, true, 100, 200}},
         {"chr1\t100\t200\tCID0:N1:N/A\t+\tchr1+:100-200|N/A", "chr1\t200\t300\tCID1:N1:N/A\t+\tchr1+:200-300|N/A"}},
        {"nested and overlapping join the open cluster, which grows",
         {{0, true, 100, 500}, {0, true, 200, 300}, {0, true, 400, 600}, {0, true, 590, 700}},
         {"chr1\t100\t700\tCID0:N4:N/A\t+\tchr1+:100-500|N/A/chr1+:200-300|N/A/chr1+:400-600|N/A/"
          "chr1+:590-700|N/A"}},
        {"disjoint",
         {{0, true, 100, 200}, {0, true, 1000, 1100}, {0, true, 5000, 5001}},
         {"chr1\t100\t200\tCID0:N1:N/A\t+\tchr1+:100-200|N/A", "chr1\t1000\t1100\tCID1:N1:N/A\t+\tchr1+:1000-1100|N/A",
          "chr1\t5000\t5001\tCID2:N1:N/A\t+\tchr1+:5000-5001|N/A"}},
        // A segment without bases stands alone; the sweep then compares with
        // it only, so a later segment inside the first cluster opens a third.
        {"zero-length segments",
         {{0, true, 100, 200}, {0, true, 150, 150}, {0, true, 160, 170}, {0, true, 0, 0}},
         {"chr1\t0\t0\tCID0:N1:N/A\t+\tchr1+:0-0|N/A", "chr1\t100\t200\tCID1:N1:N/A\t+\tchr1+:100-200|N/A",
          "chr1\t150\t150\tCID2:N1:N/A\t+\tchr1+:150-150|N/A", "chr1\t160\t170\tCID3:N1:N/A\t+\tchr1+:160-170|N/A"}},
        // Reference by header order, '+' before '-' within one; the same
        // position on both strands gives two clusters.
        {"strands and references",
         {{1, false, 10, 20}, {0, false, 10, 20}, {2, true, 1, 2}, {0, true, 10, 20}, {1, true, 5, 8}},
         {"chr1\t10\t20\tCID0:N1:N/A\t+\tchr1+:10-20|N/A", "chr1\t10\t20\tCID1:N1:N/A\t-\tchr1-:10-20|N/A",
          "chr2\t5\t8\tCID2:N1:N/A\t+\tchr2+:5-8|N/A", "chr2\t10\t20\tCID3:N1:N/A\t-\tchr2-:10-20|N/A",
          "chr3\t1\t2\tCID4:N1:N/A\t+\tchr3+:1-2|N/A"}},
        {"largest supported position",
         {{0, true, 2147483000u, 2147483647u}, {0, true, 2147483646u, 2147483647u}},
         {"chr1\t2147483000\t2147483647\tCID0:N2:N/A\t+\tchr1+:2147483000-2147483647|N/A/"
          "chr1+:2147483646-2147483647|N/A"}},
    };
    for (const auto& c : cases) {
        auto set = test::segment_set(c.segments);
        // Clustering also fills cluster_ids and sorted_segments on the set, which the checks below
        // read.
        const auto clusters = set.convert_and_cluster(NAMES, no_genes());
        EXPECT_EQ(test::cluster_lines(clusters), c.lines) << c.name;
        // every segment carries the number of the cluster that lists it
        for (std::size_t id = 0; id < set.rev_id_lut.size(); ++id) {
            const auto& segment = set.rev_id_lut[id];
            ASSERT_TRUE(set.cluster_ids.at(id)) << c.name;
            const auto& cluster = clusters.at(static_cast<std::size_t>(*set.cluster_ids[id]));
            EXPECT_EQ(cluster.rname, NAMES[static_cast<std::size_t>(segment.tid)]) << c.name;
            EXPECT_EQ(cluster.strand, segment.strand) << c.name;
            const bool listed =
                std::any_of(cluster.constituents.begin(), cluster.constituents.end(),
                            [&](const auto& b) { return b.pos == segment.start && b.end == segment.stop; });
            EXPECT_TRUE(listed) << c.name << ": " << segment.format();
        }
        ASSERT_TRUE(set.sorted_segments) << c.name;
        // sorted_segments holds one entry for each input segment.
        EXPECT_EQ(set.sorted_segments->size(), c.segments.size()) << c.name;
    }
}

TEST(ClusterIntervals, AnEmptySetGivesNoClustersAndStaysUnsorted) {
    unannotated::AlignedSegmentMultiSet set;
    // An empty set returns no clusters and never creates sorted_segments.
    EXPECT_TRUE(set.convert_and_cluster(NAMES, no_genes()).empty());
    EXPECT_FALSE(set.sorted_segments);
}

TEST(ClusterIntervals, SweepNumbersOnFromTheResultAndMarksNodes) {
    // cluster_intervals appends to result. With 3 clusters already there, new ones are numbered
    // from 3, and each node's cluster_id is set to its cluster's number.
    std::vector<ivlclust::Cluster> result(3);
    auto node = [](std::int32_t first, std::int32_t last) {
        types::IntervalMeta meta;
        meta.rname = "chr9";
        meta.id = "N/A";
        meta.feature = "novelexon";
        meta.strand = false;
        return ivlclust::ClusterINode{types::INode(first, last, meta), -1};
    };
    // 15-29 overlaps 10-19 and joins it, giving a cluster end of 30 (29 + 1). 30-39 begins after
    // 29, so it opens CID4.
    std::vector<ivlclust::ClusterINode> nodes{node(10, 19), node(15, 29), node(30, 39)};
    cluster_intervals(types::ReferenceRegion{"chr9", false}, nodes, result);
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(result[3].format(), "chr9\t10\t30\tCID3:N2:N/A\t-\tchr9-:10-20|N/A/chr9-:15-30|N/A");
    EXPECT_EQ(result[4].format(), "chr9\t30\t40\tCID4:N1:N/A\t-\tchr9-:30-40|N/A");
    EXPECT_EQ(nodes[0].cluster_id, 3);
    EXPECT_EQ(nodes[1].cluster_id, 3);
    EXPECT_EQ(nodes[2].cluster_id, 4);

    std::vector<ivlclust::ClusterINode> none;
    // An empty list of nodes adds nothing to result.
    cluster_intervals(types::ReferenceRegion{"chr9", true}, none, result);
    EXPECT_EQ(result.size(), 5u);
}

}  // namespace
}  // namespace tessaly::ivlclust
