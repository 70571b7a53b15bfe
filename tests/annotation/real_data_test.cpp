// GTF files written by others (tests/data/gtf/SOURCES.md).

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "annotation/load.hpp"
#include "annotation/test_files.hpp"

namespace tessaly::annotation {
namespace {

using types::GeneTypeValue;

std::filesystem::path fixture(std::string_view name) { return std::filesystem::path(TESSALY_TEST_DATA) / "gtf" / name; }

std::vector<types::TaggedIntervalMeta> parse_fixture(std::string_view name, std::int32_t min_tsl = 0,
                                                     bool allow_lnc = false) {
    auto parsed = parse_intervals(min_tsl, allow_lnc, fixture(name));
    EXPECT_TRUE(parsed.ok()) << name;
    return parsed.ok() ? std::move(parsed).value() : std::vector<types::TaggedIntervalMeta>{};
}

TEST(RealGtf, RowCountsMatchTheFeatureColumn) {
    // Expected counts: rows whose third column is gene, exon or UTR, counted
    // independently of this reader; the support-level case drops levels 1 and 2.
    const struct {
        std::string_view file;
        std::int32_t min_tsl;
        std::size_t records;
    } cases[] = {
        {"mini_gencode.gtf", 0, 49},
        {"mini_gencode.gtf", 3, 43},
        {"ensembl_excerpt.gtf", 0, 29},
        {"ensembl_excerpt.gtf", 3, 26},
        // bgzip output: the rows of all members, comment lines anywhere skipped
        {"pysam_badcomments.gtf.gz", 0, 158},
        // blank-separated columns: one field per row, no records
        {"pysam_toofew_fields.gtf.gz", 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_fixture(c.file, c.min_tsl).size(), c.records) << c.file << " " << c.min_tsl;
}

TEST(RealGtf, GencodeRecords) {
    const auto records = parse_fixture("mini_gencode.gtf");
    ASSERT_FALSE(records.empty());
    const auto& gene = records.front();
    EXPECT_EQ(gene.meta.id, "ENSG00000223972.5:DDX11L1");
    EXPECT_EQ(gene.first, 11868);
    EXPECT_EQ(gene.last, 14408);
    EXPECT_EQ(gene.meta.gene_type, GeneTypeValue::known(tags::GeneType::transcribed_unprocessed_pseudogene));
    EXPECT_EQ(gene.meta.tags, std::nullopt);
    EXPECT_EQ(records[1].meta.tags, (std::vector<std::uint8_t>{35}));  // "basic"
    // This release still calls lncRNA genes "lincRNA": outside the vocabulary,
    // kept as text and not dropped by the lncRNA filter.
    const auto lincrna = std::find_if(records.begin(), records.end(), [](const auto& r) {
        return r.meta.gene_type == GeneTypeValue::other("lincRNA");
    });
    EXPECT_NE(lincrna, records.end());

    auto loaded = load_annotation(fixture("mini_gencode.gtf"), 0, false);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().gene_map().size(), 9U);
    EXPECT_NE(loaded.value().get_nodes("ENSG00000227232.5:WASH7P"), nullptr);
}

TEST(RealGtf, GeneMapHoldsMergedExonsOfEachGeneName) {
    const auto records = parse_fixture("mini_gencode.gtf", 0, true);
    std::map<std::string, std::vector<types::INode>> exons;
    for (const auto& r : records)
        if (r.meta.feature == "exon")
            exons[std::string(strip_gene_id(r.meta.id))].emplace_back(r.first, r.last, r.meta);
    const Annotation annotation = build_annotation(records);
    ASSERT_EQ(annotation.gene_map().size(), exons.size());  // every gene of this excerpt has exons
    for (const auto& [name, nodes] : exons) {
        const auto expected = types::sorted_collapsed_interval_set(nodes);
        const auto* got = annotation.get_nodes(name);
        ASSERT_NE(got, nullptr) << name;
        ASSERT_EQ(got->size(), expected.size()) << name;
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE((*got)[i].same_feature(expected[i])) << name;
    }
}

TEST(RealGtf, EnsemblRowsHaveNoGeneType) {
    // Ensembl names the attribute gene_biotype; records keep no gene type.
    const auto records = parse_fixture("ensembl_excerpt.gtf");
    ASSERT_FALSE(records.empty());
    for (const auto& r : records) EXPECT_EQ(r.meta.gene_type, std::nullopt) << r.meta.id;
    EXPECT_EQ(records.front().meta.id, "ENSG00000223972:DDX11L1");
    EXPECT_EQ(records.front().meta.rname, "1");
}

TEST(RealGtf, FilesWithoutNeededAttributesStop) {
    const struct {
        std::string_view file;
        std::string message;
    } cases[] = {
        // tab-separated attributes: column 9 holds only "gene_id", no attribute
        {"pysam_toomany_fields.gtf.gz", "Missing feature annotation 'gene_id'"},
        {"gffutils_FBgn0031208.gtf", "Missing feature annotation 'gene_name'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test_files::stop_message([&] { (void)parse_intervals(0, false, fixture(c.file)); }), c.message)
            << c.file;
}

}  // namespace
}  // namespace tessaly::annotation
