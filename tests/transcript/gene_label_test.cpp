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

}  // namespace
}  // namespace tessaly::transcript
