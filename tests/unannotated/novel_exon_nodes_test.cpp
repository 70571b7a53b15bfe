// The gene labels of novel exon clusters and the inputs that clustering
// refuses.

#include "unannotated/novel_exon_nodes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "annotation/load.hpp"
#include "support/features.hpp"
#include "support/segment_sets.hpp"
#include "util/stop.hpp"

namespace tessaly::unannotated {
namespace {

using test::feature;

const std::vector<std::string> NAMES{"chr1", "chr2"};

// On chr1 +: G2 over 1000..2999 with its exon, G1 over 1500..1998, G4 over
// 2000..2500 (closed ranges); a transcript row alone at 5000..5999. On
// chr1 -: G5 over 1000..2999.
const annotation::Annotation& genes() {
    static const annotation::Annotation annotation = annotation::build_annotation({
        feature("chr1", true, 1000, 2999, "G2:B", "gene"),
        feature("chr1", true, 1000, 1099, "G2:B", "exon"),
        feature("chr1", true, 1500, 1998, "G1:A", "gene"),
        feature("chr1", true, 2000, 2500, "G4:D", "gene"),
        feature("chr1", true, 5000, 5999, "G3:C", "transcript"),
        feature("chr1", false, 1000, 2999, "G5:E", "gene"),
    });
    return annotation;
}

// The gene summary of the cluster of a single segment.
std::string label_of(const AlignedSegment& segment) {
    auto set = test::segment_set({segment});
    const auto clusters = set.convert_and_cluster(NAMES, genes());
    EXPECT_EQ(clusters.size(), 1u);
    return clusters.empty() ? "" : clusters.front().gene_str();
}

TEST(NovelExonNodes, SegmentTakesTheGeneItOverlapsMost) {
    struct Case {
        std::string name;
        AlignedSegment segment;
        std::string label;
    };
    const Case cases[] = {
        {"no annotation there", {0, true, 10, 20}, "N/A"},
        {"no tree for the reference", {1, true, 1000, 1100}, "N/A"},
        {"only a transcript row", {0, true, 5100, 5200}, "N/A"},
        {"one gene", {0, true, 1100, 1200}, "G2:B"},
        {"the strand's own gene", {0, false, 1100, 1200}, "G5:E"},
        // G2 covers the whole segment, G1 ends at its last base: counted one
        // base past the end, G2 overlaps one more and wins although G1 comes later
        {"whole cover beats ending at the last base", {0, true, 1800, 1999}, "G2:B"},
        // both cover the segment: equal overlaps go to the later hit
        {"equal overlaps: the later gene", {0, true, 2100, 2200}, "G4:D"},
        {"larger overlap wins", {0, true, 2400, 2600}, "G2:B"},
        {"one gene over the whole segment beats two that share it", {0, true, 1990, 2010}, "G2:B"},
        {"zero-length segment inside a gene", {0, true, 1200, 1200}, "G2:B"},
    };
    for (const auto& c : cases) EXPECT_EQ(label_of(c.segment), c.label) << c.name;
}

TEST(NovelExonNodes, ClusterOfTwoGenesCountsBoth) {
    auto set = test::segment_set({{0, true, 1900, 2050}, {0, true, 2040, 2100}, {0, true, 2090, 2300}});
    const auto clusters = set.convert_and_cluster(NAMES, genes());
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].format(),
              "chr1\t1900\t2300\tCID0:N3:G4:D:2,G2:B:1\t+\t"
              "chr1+:1900-2050|G2:B/chr1+:2040-2100|G4:D/chr1+:2090-2300|G4:D");
}

TEST(NovelExonNodes, RefusesWhatClustersCannotHold) {
    struct Case {
        std::string name;
        std::vector<std::string> names;
        AlignedSegment segment;
        std::string message;
    };
    const Case cases[] = {
        {"repeated reference name",
         {"chr1", "chr2", "chr1"},
         {1, true, 10, 20},
         "Reference name \"chr1\" appears twice in the header (references 0 and 2)"},
        {"start at 2^31",
         NAMES,
         {1, false, 2147483648u, 2147483700u},
         "cannot place the unannotated segment chr2-:2147483648-2147483700: positions of 2^31 "
         "(2147483648)"},
        {"stop at 2^31",
         NAMES,
         {0, true, 2147483000u, 2147483648u},
         "cannot place the unannotated segment chr1+:2147483000-2147483648"},
        {"reference missing from the header",
         NAMES,
         {-1, true, 10, 20},
         "Unannotated segment AlignedSegment-1+:10-20 names no reference of the header (2 "
         "references)"},
        {"reference index past the header",
         NAMES,
         {2, true, 10, 20},
         "Unannotated segment AlignedSegment2+:10-20 names no reference"},
    };
    for (const auto& c : cases) {
        auto set = test::segment_set({{0, true, 1, 2}, c.segment});
        try {
            (void)set.convert_and_cluster(c.names, genes());
            ADD_FAILURE() << c.name << ": no stop";
        } catch (const util::StopError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // Without segments there is nothing to mix up: repeated names pass.
    AlignedSegmentMultiSet empty;
    EXPECT_TRUE(empty.convert_and_cluster({"chr1", "chr1"}, genes()).empty());
}

}  // namespace
}  // namespace tessaly::unannotated
