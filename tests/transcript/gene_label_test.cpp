/*
 * Tests the helpers that split a gene label of the form id:name, and the ones that read or write
 * the number in a novelexon label. gene_id is the text before the first colon, or the whole label
 * if there is none. gene_name is the text after that colon, falling back to the whole label when
 * nothing follows it. discordance_gene_name stops at a later colon, which can leave it empty, as
 * G1:: shows.
 */
#include <gtest/gtest.h>

#include "transcript/gene_label.hpp"

namespace tessaly::transcript {
namespace {

TEST(GeneLabel, ReadsNameIdAndDiscordanceName) {
    struct Case {
        std::string_view label, name, id, discordance;
    };
    const Case cases[] = {
        {"G1:ABC", "ABC", "G1", "ABC"},
        {"G1:ABC:x", "ABC:x", "G1", "ABC"},
        {"G1:ABC:", "ABC:", "G1", "ABC"},
        {"N/A", "N/A", "N/A", "N/A"},
        {"G1:", "G1:", "G1", "G1:"},
        {":ABC", "ABC", "", "ABC"},
        {"G1::", ":", "G1", ""},
        {":", ":", "", ":"},
        {"novelexon7", "novelexon7", "novelexon7", "novelexon7"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(gene_name(c.label), c.name);
        EXPECT_EQ(gene_id(c.label), c.id);
        EXPECT_EQ(discordance_gene_name(c.label), c.discordance);
    }
}

TEST(GeneLabel, ReadsTheNumberOfANovelExonLabel) {
    struct Case {
        std::string_view label;
        std::optional<std::uint64_t> number;
    };
    // Only the plain decimal form reads as a number, and novel_exon_label writes it back to the
    // same text. Leading zeros, signs, suffixes and values past 2^64 - 1 read as no number.
    const Case cases[] = {
        {"novelexon0", 0},
        {"novelexon81", 81},
        {"novelexon18446744073709551615", 18446744073709551615u},
        {"novelexon18446744073709551616", std::nullopt},  // past 64 bits
        {"novelexon081", std::nullopt},                   // a leading zero: not how labels are written
        {"novelexon", std::nullopt},
        {"novelexon+1", std::nullopt},
        {"novelexon7:ABC", std::nullopt},
        {"novelexon_within_gene", std::nullopt},
        {"G1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(novel_exon_number(c.label), c.number) << c.label;
        if (c.number) {
            EXPECT_EQ(novel_exon_label(*c.number), c.label);
        }
    }
}

}  // namespace
}  // namespace tessaly::transcript
