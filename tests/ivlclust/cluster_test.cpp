// The line of a novel exon cluster and its gene summary.

#include "ivlclust/cluster.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/debug_form.hpp"

namespace tessaly::ivlclust {
namespace {

// Builds a chr1 interval that sets only the fields these tests read. The others keep their
// defaults, which the debug form below shows as tid -1, qstart and qend 0, sa false and None for
// nm, mapq and identity.
types::Interval constituent(std::int64_t pos, std::int64_t end, std::string gid, bool strand = true) {
    types::Interval block;
    block.rname = "chr1";
    block.pos = pos;
    block.end = end;
    block.strand = strand;
    block.gid = std::move(gid);
    return block;
}

Cluster cluster_of(const std::vector<std::string>& labels) {
    // The fields in order are constituents, rname, strand, start, stop and id. Every constituent
    // spans 100-200, so only the labels differ from case to case.
    Cluster cluster{{}, "chr1", true, 100, 300, 4};
    for (const auto& label : labels) cluster.constituents.push_back(constituent(100, 200, label));
    return cluster;
}

TEST(Cluster, GeneSummaryCountsLabelsMostFrequentFirst) {
    struct Case {
        std::vector<std::string> labels;
        std::string expected;
    };
    // Several distinct labels are printed as label:count, joined by commas, with the highest count
    // first. Ties fall in byte order, so "B" sorts before "a". A single distinct label is printed
    // bare, and no labels at all gives "N/A".
    const Case cases[] = {
        {{}, "N/A"},
        {{"G1:A"}, "G1:A"},
        {{"G1:A", "G1:A", "G1:A"}, "G1:A"},  // one label: no count
        {{"N/A", "N/A"}, "N/A"},
        {{"G2:B", "G1:A", "G2:B"}, "G2:B:2,G1:A:1"},
        // equal counts: byte order, a prefix first, "N/A" counted like any label
        {{"G2:B", "N/A", "G1:A"}, "G1:A:1,G2:B:1,N/A:1"},
        {{"G1:AB", "G1:A"}, "G1:A:1,G1:AB:1"},
        {{"b", "B", "a"}, "B:1,a:1,b:1"},
    };
    // Streaming the expected string as the failure message tells the failing case apart.
    for (const auto& c : cases) EXPECT_EQ(cluster_of(c.labels).gene_str(), c.expected) << c.expected;
}

TEST(Cluster, LineListsItsConstituents) {
    Cluster cluster{{constituent(100, 200, "G1:A"), constituent(150, 150, "N/A"), constituent(160, 300, "G1:A")},
                    "chr1",
                    true,
                    100,
                    300,
                    7};
    // The fourth column is CID<id>:N<count>:<gene summary>. Here id 7 and three constituents, two
    // labelled G1:A and one N/A, give CID7:N3:G1:A:2,N/A:1. The last column joins the constituents
    // with '/', each written as rname strand:pos-end|gid.
    EXPECT_EQ(cluster.format(),
              "chr1\t100\t300\tCID7:N3:G1:A:2,N/A:1\t+\tchr1+:100-200|G1:A/chr1+:150-150|N/A/"
              "chr1+:160-300|G1:A");

    // The last column uses each constituent's own rname and strand (chr1-), not the cluster's
    // chrX. Labels holding '|' or ':' are written unchanged.
    Cluster reverse{{constituent(5, 9, "novel|odd:label", false)}, "chrX", false, 5, 9, 0};
    EXPECT_EQ(reverse.format(), "chrX\t5\t9\tCID0:N1:novel|odd:label\t-\tchr1-:5-9|novel|odd:label");

    std::string out = "kept ";
    // This overload appends to the string it is given and keeps what was already there.
    reverse.format(out);
    EXPECT_EQ(out, "kept " + reverse.format());
}

TEST(Cluster, DebugFormShowsEveryField) {
    const Cluster cluster{{constituent(100, 200, "G1:A")}, "chr1", false, 100, 200, 3};
    // The debug form names every field in declaration order, quotes strings and shows empty
    // optionals as None.
    EXPECT_EQ(util::debug_string(cluster),
              "Cluster { constituents: [Interval { rname: \"chr1\", tid: -1, pos: 100, end: 200, "
              "qstart: 0, qend: 0, "
              "strand: true, gid: \"G1:A\", sa: false, nm: None, mapq: None, identity: None }], "
              "rname: \"chr1\", "
              "strand: false, start: 100, stop: 200, id: 3 }");
}

}  // namespace
}  // namespace tessaly::ivlclust
