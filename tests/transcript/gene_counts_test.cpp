/*
 * Tests GeneCounts, a map from gene or novel exon ids to 32-bit counts, through add, sorted, find,
 * at, empty and equality. Ids of the novelexon-number form and any other text are counted alike.
 * An id added with 0 is present. novelexon100000, added before and after many other novel exon
 * ids, keeps one count equal to the sum of its adds.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "transcript/gene_counts.hpp"

namespace tessaly::transcript {
namespace {

using Entries = std::vector<std::pair<std::string, std::int32_t>>;

TEST(GeneCounts, CountsAnnotatedAndNovelExonIdsAlike) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::int32_t>> adds;
        Entries want;
    };
    // sorted orders by text: novelexon4000000000 comes before novelexon5, and N/A comes before
    // novelexon3.
    const Case cases[] = {
        {"annotated ids", {{"G1", 1}, {"G2", 1}, {"G1", 1}}, {{"G1", 2}, {"G2", 1}}},
        {"novel exons, out of order",
         {{"novelexon9", 1}, {"novelexon0", 1}, {"novelexon9", 1}},
         {{"novelexon0", 1}, {"novelexon9", 2}}},
        {"an id entered with 0 is present", {{"N/A", 0}, {"novelexon3", 0}}, {{"N/A", 0}, {"novelexon3", 0}}},
        {"counts wrap at 32 bits",
         {{"G", 2147483647}, {"G", 1}, {"novelexon1", -1}, {"novelexon1", 1}},
         {{"G", -2147483647 - 1}, {"novelexon1", 0}}},
        // texts that only resemble a novel exon's label are ids of their own
        {"leading zeros and suffixes",
         {{"novelexon07", 1}, {"novelexon7", 1}, {"novelexon7:X", 1}},
         {{"novelexon07", 1}, {"novelexon7", 1}, {"novelexon7:X", 1}}},
        // a number far beyond the list is kept by its text; the two are still one id
        {"far numbers",
         {{"novelexon4000000000", 2}, {"novelexon5", 1}},
         {{"novelexon4000000000", 2}, {"novelexon5", 1}}},
    };
    for (const auto& c : cases) {
        GeneCounts counts;
        // add wraps at 32 bits: 2147483647 plus 1 gives -2147483648, written as -2147483647 - 1
        // because 2147483648 is not an int literal.
        for (const auto& [id, n] : c.adds) counts.add(id, n);
        EXPECT_EQ(counts.sorted(), c.want) << c.what;
        for (const auto& [id, n] : c.want) EXPECT_EQ(counts.find(id), n) << c.what << ": " << id;
    }
}

TEST(GeneCounts, AnIdCountedBothWaysHasTheSumOfBoth) {
    GeneCounts counts;
    // Far numbers go by text until the list has grown to them.
    counts.add("novelexon100000", 2);
    // This adds novelexon0, novelexon1000, up to novelexon199000, which includes novelexon100000
    // once, so its total is 2 + 1 + 3 = 6.
    for (int i = 0; i < 200000; i += 1000) counts.add("novelexon" + std::to_string(i), 1);
    counts.add("novelexon100000", 3);
    EXPECT_EQ(counts.at("novelexon100000"), 6);
    GeneCounts same;
    for (int i = 0; i < 200000; i += 1000) same.add("novelexon" + std::to_string(i), i == 100000 ? 6 : 1);
    // same reaches the same counts with one add per id, so the order in which the counts were
    // built makes no difference.
    EXPECT_EQ(counts, same);
}

TEST(GeneCounts, AbsentIdsHaveNoCount) {
    const GeneCounts counts{{"G1", 3}, {"novelexon2", 1}};
    EXPECT_FALSE(counts.empty());
    EXPECT_TRUE(GeneCounts{}.empty());
    // Ids never added, including neighbours of a present novel exon number and the empty text,
    // give nullopt from find and std::out_of_range from at.
    for (const char* id : {"G2", "novelexon1", "novelexon3", "novelexon200000", ""}) {
        EXPECT_EQ(counts.find(id), std::nullopt) << id;
        EXPECT_THROW((void)counts.at(id), std::out_of_range) << id;
    }
}

}  // namespace
}  // namespace tessaly::transcript
