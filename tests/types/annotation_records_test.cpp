/*
 * Checks the annotation record types: the order inode_cmp gives interval nodes, the compact
 * optional gene type and tag fields of IntervalMeta, gene id stripping, ReferenceRegion updates,
 * formatting and hashing, building an INode from an alignment block, and merging nodes into
 * collapsed runs. node builds an INode from a reference, strand, first and last position, id and
 * feature, and serves both the ordering and the merge cases.
 */
#include "types/annotation_records.hpp"

#include <gtest/gtest.h>

#include "annotation/gene_id.hpp"
#include "util/debug_form.hpp"

namespace tessaly::types {
namespace {

INode node(std::string rname, bool strand, std::int32_t first, std::int32_t last, std::string id = "G:g",
           std::string feature = "exon") {
    IntervalMeta meta;
    meta.rname = std::move(rname);
    meta.strand = strand;
    meta.id = std::move(id);
    meta.feature = std::move(feature);
    return INode(first, last, std::move(meta));
}

TEST(InodeCmp, OrdersByNameStrandPositionsIdFeature) {
    // In each pair a must sort before b, and one key decides: the name bytewise, then the strand
    // with minus first, then first as a signed value, then last, then id, then feature, where
    // "UTR" precedes "exon" because uppercase bytes come first. The strand case puts larger
    // positions on the lesser side, showing strand is compared before positions.
    const struct {
        INode a;
        INode b;
    } less_cases[] = {
        {node("chr1", true, 5, 9), node("chr10", true, 0, 1)},    // prefix first
        {node("chr10", true, 5, 9), node("chr2", true, 0, 1)},    // bytewise, not numeric
        {node("chr1", false, 50, 90), node("chr1", true, 0, 1)},  // "-" first
        {node("chr1", true, -1, 90), node("chr1", true, 0, 1)},   // signed first
        {node("chr1", true, 0, 1), node("chr1", true, 0, 2)},
        {node("chr1", true, 0, 1, "A:a"), node("chr1", true, 0, 1, "B:b")},
        {node("chr1", true, 0, 1, "A:a", "UTR"), node("chr1", true, 0, 1, "A:a", "exon")},
    };
    for (const auto& c : less_cases) {
        EXPECT_EQ(inode_cmp(c.a, c.b), std::strong_ordering::less) << util::debug_string(c.a);
        EXPECT_EQ(inode_cmp(c.b, c.a), std::strong_ordering::greater) << util::debug_string(c.a);
    }
    // Gene type and tags take no part in the order, so nodes that differ only there compare equal.
    INode typed = node("chr1", true, 0, 1);
    typed.metadata.gene_type = GeneTypeValue::known(tags::GeneType::lncRNA);
    typed.metadata.tags = std::vector<std::uint8_t>{1, 2};
    EXPECT_EQ(inode_cmp(typed, node("chr1", true, 0, 1)), std::strong_ordering::equal);
}

// Gene types and tag lists are held compactly; each state must stay apart:
// no value, a Known code, an Other text (even one that names a known type),
// an empty list of tags and a list of codes.
TEST(IntervalMeta, OptionalGeneTypeAndTagsKeepEveryState) {
    const struct {
        NullableOptional<GeneTypeValue> gene_type;
        NullableOptional<TagCodes> tags;
        std::string debug;
    } cases[] = {
        {std::nullopt, std::nullopt, "gene_type: None, tags: None"},
        {GeneTypeValue::known(tags::GeneType::lncRNA), std::vector<std::uint8_t>{},
         "gene_type: Some(Known(18)), tags: Some([])"},
        {GeneTypeValue::other("lncRNA"), std::vector<std::uint8_t>{0, 76},
         "gene_type: Some(Other(\"lncRNA\")), tags: Some([0, 76])"},
        {GeneTypeValue::other(""), std::vector<std::uint8_t>{35}, "gene_type: Some(Other(\"\")), tags: Some([35])"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        IntervalMeta meta;
        meta.gene_type = cases[i].gene_type;
        meta.tags = cases[i].tags;
        // The debug text is searched, not matched whole, so other IntervalMeta fields may print
        // around it.
        EXPECT_NE(util::debug_string(meta).find(cases[i].debug), std::string::npos) << util::debug_string(meta);
        // Every case is compared with every other, and equality must hold only when i equals j,
        // which checks all pairs of states at once.
        for (std::size_t j = 0; j < std::size(cases); ++j) {
            EXPECT_EQ(cases[i].gene_type == cases[j].gene_type, i == j) << i << " " << j;
            EXPECT_EQ(cases[i].tags == cases[j].tags, i == j) << i << " " << j;
        }
    }
    // known_code and other_text each return a value only for their own variant and nullopt for the
    // other.
    EXPECT_EQ(GeneTypeValue::known(tags::GeneType::lncRNA).known_code(), tags::GeneType::lncRNA);
    EXPECT_EQ(GeneTypeValue::known(tags::GeneType::lncRNA).other_text(), std::nullopt);
    EXPECT_EQ(GeneTypeValue::other("x").other_text(), "x");
    EXPECT_EQ(GeneTypeValue::other("x").known_code(), std::nullopt);
}

TEST(StripGeneId, TakesTextAfterFirstColon) {
    const struct {
        std::string_view id;
        std::string_view name;
    } cases[] = {
        {"ENSG1:TP53", "TP53"}, {"N/A", "N/A"}, {"G:", ""}, {"a:b:c", "b:c"}, {"", ""}, {":x", "x"},
    };
    // The name is everything after the first colon, later colons included, as "a:b:c" gives "b:c";
    // an id with no colon, such as "N/A" or "", comes back whole.
    for (const auto& c : cases) EXPECT_EQ(annotation::strip_gene_id(c.id), c.name) << c.id;
}

TEST(ReferenceRegion, UpdateFormatAndDebugForm) {
    ReferenceRegion region{"chr1", true};
    // Keeping the buffer address shows whether update rebuilt the name or only changed the strand.
    const char* before = region.rname.data();
    region.update("chr1", false);
    EXPECT_EQ(region.rname.data(), before);  // the same name is not copied again
    EXPECT_FALSE(region.strand);
    // The text form is the name followed by '+' for the true strand or '-' for the false one.
    EXPECT_EQ(region.format(), "chr1-");
    region.update("chrX", true);
    EXPECT_EQ(region.format(), "chrX+");
    EXPECT_EQ(util::debug_string(ReferenceRegion{"c\"1", false}),
              R"(ReferenceRegion { rname: "c\"1", strand: false })");

    ReferenceRegionHash hash;
    // An owned region and a view with the same name and strand hash alike, while for these values
    // a change of strand changes the hash.
    EXPECT_EQ(hash(ReferenceRegion{"chr1", true}), hash(ReferenceRegionView{"chr1", true}));
    EXPECT_NE(hash(ReferenceRegion{"chr1", true}), hash(ReferenceRegion{"chr1", false}));
}

TEST(INode, FromBlockCoversExclusiveEnd) {
    struct Block {
        std::string rname;
        std::int64_t pos;
        std::int64_t end;
        bool strand;
        std::string gid;
    } block{"chr3", 100, 200, false, "G:g"};
    // A local struct with only the fields read here works, not just Interval; pos and end pass
    // into first and last unchanged, the feature comes from the second argument, and gene type and
    // tags start absent.
    const INode n = INode::from_interval(block, SharedText("N/A"));
    EXPECT_EQ(n.first, 100);
    EXPECT_EQ(n.last, 200);
    EXPECT_EQ(n.metadata.feature, "N/A");
    EXPECT_EQ(n.metadata.id, "G:g");
    EXPECT_FALSE(n.metadata.strand);
    EXPECT_FALSE(n.metadata.gene_type);
    EXPECT_FALSE(n.metadata.tags);
}

TEST(SortedCollapsedIntervalSet, MergesRunsThatSharePositions) {
    const struct {
        std::vector<INode> input;
        std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    } cases[] = {
        {{}, {}},
        {{node("c", true, 100, 199)}, {{100, 199}}},
        {{node("c", true, 150, 299), node("c", true, 100, 199)}, {{100, 299}}},
        {{node("c", true, 100, 199), node("c", true, 200, 299)}, {{100, 199}, {200, 299}}},
        {{node("c", true, 100, 500), node("c", true, 150, 160), node("c", true, 400, 600)}, {{100, 600}}},
        // other strand or reference: never merged
        {{node("c", true, 100, 199), node("c", false, 100, 199), node("d", true, 100, 199)},
         {{100, 199}, {100, 199}, {100, 199}}},
    };
    for (const auto& c : cases) {
        // Input need not be sorted: 150-299 given before 100-199 still merges to 100-299. Runs
        // join only when they share a position, so 100-199 and 200-299 stay apart, and a node
        // inside a run, such as 150-160, is absorbed.
        const auto merged = sorted_collapsed_interval_set(c.input);
        ASSERT_EQ(merged.size(), c.ranges.size());
        for (std::size_t i = 0; i < merged.size(); ++i) {
            EXPECT_EQ(merged[i].first, c.ranges[i].first);
            EXPECT_EQ(merged[i].last, c.ranges[i].second);
        }
    }
    // A run keeps the metadata of the node that opened it.
    const auto merged =
        sorted_collapsed_interval_set({node("c", true, 150, 299, "B:b"), node("c", true, 100, 199, "A:a")});
    EXPECT_EQ(merged.at(0).metadata.id, "A:a");
}

}  // namespace
}  // namespace tessaly::types
