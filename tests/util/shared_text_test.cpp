/*
 * Tests SharedText, a text whose copies share one stored string yet compare as strings, and
 * RecentText, which hands out the same shared copy for a text looked up again among its last few.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/shared_text.hpp"

namespace tessaly::util {
namespace {

TEST(SharedText, CopiesShareOneTextAndCompareAsStrings) {
    const SharedText a("ENSG1:TP53");
    const SharedText b = a;  // NOLINT: the copy is the point
    // same_copy tells shared storage apart from merely equal text, which == alone cannot.
    EXPECT_TRUE(b.same_copy(a));
    EXPECT_EQ(b, "ENSG1:TP53");
    EXPECT_EQ(b, std::string("ENSG1:TP53"));
    EXPECT_EQ(a.size(), 10U);

    const SharedText other("ENSG1:TP53");  // equal text, its own copy
    EXPECT_FALSE(other.same_copy(a));
    EXPECT_EQ(other, a);
    EXPECT_EQ(other.compare(a), 0);
    EXPECT_LT(SharedText("a"), SharedText("b"));
    EXPECT_LT(SharedText("ab"), "abc");  // a prefix first, like std::string

    const SharedText empty("");
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, SharedText());
    EXPECT_EQ(empty.view(), "");
}

TEST(SharedText, OutlivesTheCopyItCameFrom) {
    SharedText kept;
    {
        SharedText original(std::string(100, 'x'));
        kept = original;
        // Moving keeps the storage: the moved-to text still shares with kept, and kept outlives
        // both when the block ends.
        SharedText moved = std::move(original);
        EXPECT_TRUE(moved.same_copy(kept));
    }
    EXPECT_EQ(kept, std::string(100, 'x'));
}

TEST(RecentText, SharesTextsThatRepeatAmongTheLastFew) {
    RecentText recent;
    const SharedText exon = recent.get("exon");
    const SharedText utr = recent.get("UTR");
    EXPECT_TRUE(recent.get("exon").same_copy(exon));
    EXPECT_TRUE(recent.get("UTR").same_copy(utr));
    for (const char* text : {"a", "b", "c", "d"}) (void)recent.get(text);
    // With UTR and then a, b, c and d looked up since, exon has fallen out of the recent texts, so
    // this lookup stores a new copy that only equals the old one.
    const SharedText again = recent.get("exon");  // forgotten after four others: a new copy
    EXPECT_FALSE(again.same_copy(exon));
    EXPECT_EQ(again, exon);
}

}  // namespace
}  // namespace tessaly::util
