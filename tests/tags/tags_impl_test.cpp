/*
 * Checks the gene-type and tag vocabularies in tags_impl. It checks that each table holds exactly
 * its expected count of names and that tag codes cover 0 to TAG_COUNT - 1 with no gap. It checks
 * that lookups match names byte for byte, so a change of case, a surrounding space or the empty
 * string gives no code. It also checks that threads racing to use a table for the first time all
 * see the same object.
 */
#include "tags/tags_impl.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tessaly::tags {
namespace {

TEST(Vocabularies, TablesHoldEveryName) {
    EXPECT_EQ(GENE_STR_TO_INT.map().size(), GENE_TYPE_COUNT);
    EXPECT_EQ(TAG_TABLE.map().size(), TAG_COUNT);
    EXPECT_EQ(TAG_TO_INT_TABLE.map().size(), TAG_COUNT);
    // Codes are dense from 0.
    std::vector<bool> seen(TAG_COUNT, false);
    // seen.at throws on a code at or above TAG_COUNT, so an out-of-range code fails the test
    // instead of writing past the vector. With the size check above, every slot being set means
    // the codes are exactly 0 to TAG_COUNT - 1.
    for (const auto& [name, code] : TAG_TO_INT_TABLE.map()) seen.at(code) = true;
    for (bool s : seen) EXPECT_TRUE(s);
}

TEST(Vocabularies, GeneTypeCodes) {
    const struct {
        std::string_view name;
        std::optional<std::uint8_t> code;
    } cases[] = {
        {"IG_C_gene", 0},
        {"lncRNA", 18},
        {"protein_coding", 22},
        {"vault_RNA", 39},
        {"unannotated_segment", 40},
        {"LncRNA", std::nullopt},
        {"lncrna", std::nullopt},
        {" lncRNA", std::nullopt},
        {"lncRNA ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GENE_STR_TO_INT.lookup(c.name), c.code) << c.name;
        if (c.code) {
            // Only names that have a code are converted through gene_type_of, and the enum value
            // must equal the table's code: protein_coding gives 22.
            EXPECT_EQ(gene_type_of(c.name), static_cast<GeneType>(*c.code)) << c.name;
        }
    }
    EXPECT_EQ(static_cast<int>(GeneType::unannotated_segment), 40);
}

TEST(Vocabularies, TagCodesFollowByteOrder) {
    const struct {
        std::string_view name;
        std::optional<std::uint8_t> code;
    } cases[] = {
        {"3_nested_supported_extension", 0},
        {"CAGE_supported_TSS", 5},
        {"CCDS", 6},
        {"Ensembl_canonical", 7},
        {"MANE_Select", 9},
        {"alternative_3_UTR", 18},
        {"appris_principal", 28},
        {"appris_principal_1", 29},
        {"basic", 35},
        {"readthrough_transcript", 65},
        {"upstream_uORF", 76},
        {"Basic", std::nullopt},
        {"not_a_tag", std::nullopt},
    };
    // Codes follow the byte order of the names, so digits and uppercase come before lowercase:
    // "3_nested..." is 0, CCDS (6) precedes Ensembl_canonical (7), and appris_principal (28)
    // precedes its longer form appris_principal_1 (29).
    for (const auto& c : cases) EXPECT_EQ(tag_code_of(c.name), c.code) << c.name;
}

TEST(Vocabularies, ConcurrentFirstUseSeesOneTable) {
    // Each table is built once; every thread gets the same object.
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &TAG_TO_INT_TABLE.map(); });
    for (auto& t : threads) t.join();
    for (const void* p : seen) EXPECT_EQ(p, seen.front());
}

}  // namespace
}  // namespace tessaly::tags
