// Building the annotation and asking it questions.

#include <gtest/gtest.h>
#include <span>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string_view>
#include <tuple>

#include "annotation/load.hpp"
#include "annotation/overlap_groups.hpp"
#include "annotation/test_files.hpp"

namespace tessaly::annotation {
namespace {

using types::INode;
using types::TaggedIntervalMeta;

TaggedIntervalMeta record(std::string rname, bool strand, std::int32_t first, std::int32_t last, std::string id,
                          std::string feature = "exon") {
    return {first, last, {std::move(rname), std::move(id), std::move(feature), strand, std::nullopt, std::nullopt}};
}

INode inode(std::string rname, bool strand, std::int32_t first, std::int32_t last, std::string id = "G:g",
            std::string feature = "exon") {
    auto r = record(std::move(rname), strand, first, last, std::move(id), std::move(feature));
    return INode(r.first, r.last, std::move(r.meta));
}

struct Block {
    std::string rname;
    std::int64_t pos;
    std::int64_t end;
    bool strand;
};

std::vector<std::pair<std::int32_t, std::int32_t>> ranges(std::span<const INode> nodes) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& n : nodes) out.emplace_back(n.first, n.last);
    return out;
}

// Random nodes of `count` distinct places plus twins of some of them; every
// query of a random set must give exactly the brute-force hits, in order.
void expect_brute_force_hits(int count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<INode> nodes;
    for (int i = 0; i < count; ++i) {
        const std::int32_t first = static_cast<std::int32_t>(random() % 5000);
        const std::int32_t length = static_cast<std::int32_t>(random() % (i % 10 == 0 ? 2000 : 60));
        nodes.push_back(inode("c", true, first, first + length, "G" + std::to_string(i % 37) + ":g"));
        // Runs of nodes that share one id text, as the records of one gene do.
        if (i % 3 != 0) nodes.back().metadata.id = nodes[nodes.size() - 2].metadata.id;
    }
    // Nodes at the places of others, ordered by their id and feature only.
    for (int i = 0; i < count * 2 / 5; ++i) {
        const INode& twin = nodes[random() % nodes.size()];
        constexpr const char* FEATURES[] = {"exon", "UTR", "gene"};
        nodes.push_back(
            inode("c", true, twin.first, twin.last, "G" + std::to_string(random() % 5) + ":g", FEATURES[random() % 3]));
    }
    nodes.push_back(inode("c", true, 10, 5));  // last before first: never hit by a sane query
    const IntervalTree tree(nodes);
    std::vector<INode> sorted = nodes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const INode& a, const INode& b) { return types::inode_cmp(a, b) < 0; });
    for (int q = 0; q < 300; ++q) {
        const std::int64_t first = static_cast<std::int64_t>(random() % 5200) - 100;
        const std::int64_t last = first + static_cast<std::int64_t>(random() % 300) - 20;
        std::vector<INode> expected;
        for (const INode& n : sorted)
            if (n.first <= last && n.last >= first) expected.push_back(n);
        const auto hits = tree.find_overlapping(first, last);
        ASSERT_EQ(hits.size(), expected.size()) << count << " nodes, " << first << ".." << last;
        for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_TRUE(hits[i].same_feature(expected[i]));
        // The compact hits tell the same: range, kind and id of the node they point at.
        std::size_t visited = 0;
        tree.visit_hits(first, last, [&](const TreeHit& hit) {
            ASSERT_LT(visited, expected.size());
            const INode& node = expected[visited++];
            EXPECT_TRUE(hit.node->same_feature(node));
            EXPECT_EQ(std::tuple(hit.first, hit.last, hit.kind, hit.id),
                      std::tuple(node.first, node.last, types::feature_kind(node.metadata.feature),
                                 std::string_view(node.metadata.id)));
        });
        EXPECT_EQ(visited, expected.size());
    }
}

TEST(IntervalTree, MatchesBruteForceInInodeOrder) {
    // Trees of about one block (10-12 give 15-17 nodes), block counts that
    // are not a power of two, and a deep tree.
    for (const int count : {0, 10, 11, 12, 40, 500, 3000}) expect_brute_force_hits(count, 7 + count);
    EXPECT_TRUE(IntervalTree().find_overlapping(0, 100).empty());
}

// Large trees read their ids in slices of nodes; runs of nodes that share
// one id text (the records of a gene) must keep it across every cut.
TEST(IntervalTree, EveryHitCarriesTheIdOfItsNode) {
    std::vector<INode> nodes;
    for (int i = 0; i < 200000; ++i) {
        const std::int32_t first = (i * 7919) % 100000;
        if (i % 7 == 0)
            nodes.push_back(inode("c", true, first, first + 50, "G" + std::to_string(i / 7) + ":g"));
        else
            nodes.push_back(INode(first, first + 50, nodes.back().metadata));
    }
    nodes.push_back(inode("c", true, 5, 60, ""));  // an id without text
    const IntervalTree tree(nodes);
    std::size_t hits = 0;
    tree.visit_hits(0, 200000, [&](const TreeHit& hit) {
        ++hits;
        if (hit.id != std::string_view(hit.node->metadata.id))
            ADD_FAILURE() << hit.id << " for " << hit.node->metadata.id;
    });
    EXPECT_EQ(hits, nodes.size());
}

TEST(IntervalTree, EqualNodesKeepTheirInputOrder) {
    std::vector<INode> nodes;
    for (std::uint8_t tag = 0; tag < 20; ++tag) {
        nodes.push_back(inode("c", true, 100 - tag % 3, 200, "G:g"));
        nodes.back().metadata.tags = std::vector<std::uint8_t>{tag};
    }
    const auto hits = IntervalTree(nodes).find_overlapping(150, 150);
    ASSERT_EQ(hits.size(), nodes.size());
    std::vector<std::uint8_t> order;
    for (const auto& h : hits) order.push_back(h.metadata.tags->front());
    EXPECT_EQ(order, (std::vector<std::uint8_t>{2, 5, 8, 11, 14, 17, 1, 4, 7, 10, 13, 16, 19, 0, 3, 6, 9, 12, 15, 18}));
}

TEST(BuildAnnotation, GeneMapAndTrees) {
    Annotation a = build_annotation({
        record("chr1", true, 100, 199, "G1:A"),
        record("chr1", true, 150, 299, "G1:A"),
        record("chr1", true, 50, 999, "G1:A", "gene"),
        record("chr1", true, 400, 499, "G1:A", "UTR"),
        record("chr1", true, 100, 199, "G2:B"),
        record("chr1", true, 200, 299, "G2:B"),
        record("chr1", true, 1000, 1999, "G3:C", "gene"),
        record("chr1", true, 1500, 2999, "G3:C", "UTR"),
        record("chr2", false, 10, 20, "G4:A"),  // another gene id with gene name A
        record("chr1", false, 120, 130, "G1:A"),
    });
    ASSERT_EQ(a.gene_map().size(), 3U);
    EXPECT_EQ(ranges(a.gene_map().at("A")),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{120, 130}, {100, 299}, {10, 20}}));
    EXPECT_EQ(ranges(a.gene_map().at("B")),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{{100, 199}, {200, 299}}));
    EXPECT_EQ(ranges(a.gene_map().at("C")), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1000, 2999}}));
    EXPECT_EQ(a.feature_tree().size(), 3U);
    EXPECT_EQ(a.feature_tree().at(types::ReferenceRegion{"chr1", true}).size(), 8U);

    const Annotation empty = build_annotation({});
    EXPECT_TRUE(empty.feature_tree().empty());
    EXPECT_TRUE(empty.gene_map().empty());
    EXPECT_TRUE(empty.overlap_groups().empty());
    EXPECT_TRUE(empty.get_hits(Block{"chr1", 0, 100, true}).empty());
}

TEST(Annotation, HitsOfBlocks) {
    const Annotation a = build_annotation({
        record("chr1", true, 199, 250, "G1:A"),
        record("chr1", true, 200, 250, "G2:B"),
        record("chr1", true, 90, 100, "G3:C"),
        record("chr1", false, 150, 160, "G4:D"),
        record("chr1", true, 0, 5000, "G1:A", "gene"),
    });
    const struct {
        Block block;
        std::vector<std::string> ids;
    } cases[] = {
        {{"chr1", 100, 200, true}, {"G1:A", "G3:C", "G1:A"}},
        {{"chr1", 100, 200, false}, {"G4:D"}},
        {{"chr2", 100, 200, true}, {}},
        {{"chr1", 6000, 7000, true}, {}},
        {{"chr1", 201, 200, true}, {"G1:A", "G1:A"}},  // end <= start: nodes holding both 199 and 201
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        for (const INode& n : a.get_hits(c.block)) ids.emplace_back(n.metadata.id);
        EXPECT_EQ(ids, c.ids) << c.block.rname << " " << c.block.pos << "-" << c.block.end;
    }
    // Hits come in node order: reference, strand, first, last, id, feature.
    const auto hits = a.get_hits_detail(types::ReferenceRegion{"chr1", true}, 0, 300);
    EXPECT_TRUE(std::is_sorted(hits.begin(), hits.end(),
                               [](const INode& x, const INode& y) { return types::inode_cmp(x, y) < 0; }));
    EXPECT_EQ(hits.size(), 4U);
}

TEST(Annotation, GeneQueries) {
    const Annotation a = build_annotation({
        record("chr1", true, 100, 199, "G1:A"),
        record("chr1", true, 199, 300, "G2:B"),   // shares position 199 with A
        record("chr1", true, 301, 400, "G3:C"),   // abuts B only
        record("chr1", false, 100, 199, "G4:D"),  // A's positions, other strand
        record("chr2", true, 100, 199, "G5:E"),
        record("chr1", true, 250, 260, "G6:F"),  // inside B
        record("chr1", true, 1000, 1100, "G7:N/A"),
    });
    EXPECT_NE(a.get_nodes("B"), nullptr);
    EXPECT_EQ(a.get_nodes("G2:B"), a.get_nodes("B"));
    EXPECT_EQ(a.get_nodes("Z"), nullptr);
    EXPECT_NE(a.get_nodes("N/A"), nullptr);  // a gene named so
    EXPECT_EQ(a.overlap_group_id("G2:B"), a.overlap_group_id("B"));
    EXPECT_EQ(a.overlap_group_id("Z"), std::nullopt);

    const struct {
        std::string_view x;
        std::string_view y;
        bool overlap;
        bool same_group;
    } cases[] = {
        {"A", "B", true, true},   {"G1:A", "G2:B", true, true}, {"B", "C", false, false},
        {"A", "F", false, true},  // through B
        {"A", "D", false, false}, {"A", "E", false, false},     {"A", "A", true, true},
        {"Z", "Z", true, false},  {"Z", "A", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.genes_overlap(c.x, c.y), c.overlap) << c.x << " " << c.y;
        const auto gx = a.overlap_group_id(c.x);
        const auto gy = a.overlap_group_id(c.y);
        EXPECT_EQ(gx && gy && *gx == *gy, c.same_group) << c.x << " " << c.y;
    }
}

TEST(OverlapGroups, NumbersAreDenseAndStable) {
    GeneMap genes;
    genes["b"] = {inode("c", true, 0, 10, "2:b")};
    genes["a"] = {inode("c", true, 10, 20, "1:a")};
    genes["z"] = {inode("c", true, 30, 40, "3:z")};
    genes["y"] = {inode("d", true, 30, 40, "4:y"), inode("c", true, 35, 36, "4:y")};
    const OverlapGroups groups = overlap_sets_v3(genes);
    EXPECT_EQ(groups, (OverlapGroups{{"a", 0}, {"b", 0}, {"y", 1}, {"z", 1}}));
    EXPECT_TRUE(overlap_sets_v3(GeneMap{}).empty());
}

// Genes are in one group exactly when a chain of pairwise overlapping nodes
// joins them: checked against every pair of nodes of random gene maps, with
// long nodes that cover later ones, shared single positions, abutting and
// empty ranges (last before first), two references and both strands.
TEST(OverlapGroups, MatchPairwiseOverlapsOfRandomGenes) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        GeneMap genes;
        std::vector<std::pair<std::string, INode>> all;
        const int gene_count = 2 + static_cast<int>(random() % 30);
        for (int g = 0; g < gene_count; ++g) {
            const std::string name = "g" + std::to_string(g);
            GeneNodes& nodes = genes[name];
            for (unsigned n = 1 + random() % 3; n > 0; --n) {
                const auto first = static_cast<std::int32_t>(random() % 400);
                const auto last = first + static_cast<std::int32_t>(random() % 60) - 5;
                nodes.push_back(inode(random() % 2 ? "c1" : "c2", random() % 2 == 0, first, last, "id:" + name));
                all.emplace_back(name, nodes.back());
            }
        }
        // Brute force: unite the genes of every two overlapping nodes, repeatedly.
        std::map<std::string, std::string> group;
        for (const auto& [name, node] : all) group[name] = name;
        for (bool changed = true; changed;) {
            changed = false;
            for (const auto& [a, x] : all)
                for (const auto& [b, y] : all) {
                    if (x.metadata.rname != y.metadata.rname || x.metadata.strand != y.metadata.strand ||
                        !types::closed_ranges_overlap(x.first, x.last, y.first, y.last))
                        continue;
                    const std::string least = std::min(group[a], group[b]);
                    for (auto& [name, g] : group)
                        if ((g == group[a] || g == group[b]) && g != least) {
                            g = least;
                            changed = true;
                        }
                }
        }
        const OverlapGroups groups = overlap_sets_v3(genes);
        ASSERT_EQ(groups.size(), genes.size());
        for (const auto& [a, ga] : group)
            for (const auto& [b, gb] : group) EXPECT_EQ(groups.at(a) == groups.at(b), ga == gb) << a << " " << b;
    }
}

TEST(OverlapGroups, DisjointNamesRejectsMisuse) {
    EXPECT_EQ(test_files::stop_message([] { detail::DisjointNames({"a", "a"}); }), "Making disjoint sets");
    detail::DisjointNames sets({"a", "b"});
    EXPECT_EQ(test_files::stop_message([&] { sets.unite("a", "c"); }), "Failed to union");
}

}  // namespace
}  // namespace tessaly::annotation
