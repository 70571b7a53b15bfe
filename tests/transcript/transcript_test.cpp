/*
 * Checks the Transcript record: its text form, how annotate_discordant_mapping rebuilds the flag
 * byte from the blocks, how gene names and ids are split out of each block's gid, and that the
 * rarely set optional fields are copied deeply.
 */
#include <gtest/gtest.h>

#include "transcript/transcript.hpp"

namespace tessaly::transcript {
namespace {

// Sets only the reference name, strand and gene id, the three fields every flag case varies; the
// format case fills in positions and scores afterwards.
types::Interval block(std::string rname, bool strand, std::string gid) {
    types::Interval b;
    b.rname = std::move(rname);
    b.strand = strand;
    b.gid = std::move(gid);
    return b;
}

TEST(TranscriptFormat, PrintsNameFlagsAndBlocks) {
    Transcript t;
    t.name = "read7/ccs";
    t.flags = 4;
    types::Interval a = block("chr1", true, "G1:ABC");
    a.pos = 100, a.end = 200, a.qstart = 0, a.qend = 100, a.nm = 3, a.mapq = 60;
    types::Interval b = block("chr2", false, "G2:XYZ");
    b.pos = 500, b.end = 650, b.qstart = 100, b.qend = 250, b.sa = true, b.nm = 0, b.mapq = 60;
    t.intervals = {a, b};
    // Each block prints as its reference with a strand sign, pos-end, the query range after
    // "qpos", the gid, the sa flag, then NM and MQ; blocks are joined by '|' with none after the
    // last.
    EXPECT_EQ(t.to_string(),
              "Transcript:read7/ccs:4:chr1+:100-200:qpos:0-100:G1:ABC:false:NM3:MQ60|"
              "chr2-:500-650:qpos:100-250:G2:XYZ:true:NM0:MQ60");

    // With no blocks the text stops right after the colon that follows the flag byte, and the flag
    // prints as a decimal number across its whole range, 255 included.
    Transcript empty;
    empty.name = "r1";
    EXPECT_EQ(empty.to_string(), "Transcript:r1:0:");
    empty.flags = 12;
    EXPECT_EQ(empty.to_string(), "Transcript:r1:12:");
    empty.flags = 255;
    EXPECT_EQ(empty.to_string(), "Transcript:r1:255:");
}

TEST(TranscriptFlags, SetsReferenceStrandAndGeneBits) {
    struct Case {
        std::string_view what;
        std::vector<types::Interval> blocks;
        std::uint8_t flags;
    };
    // Expected bits, as the cases show: 1 when blocks lie on more than one reference, 2 when they
    // use both strands, 4 when they carry more than one gene name. "N/A" is skipped, names compare
    // only on the text between the first and second colon, and a gid with no colon such as
    // "novelexon3" counts as a gene. In "all bits", chr1 and chr2 give 1, + and - give 2, ABC and
    // DEF give 4, so 7.
    const Case cases[] = {
        {"no blocks", {}, 0},
        {"one block", {block("chr1", true, "G1:ABC")}, 0},
        {"two references, two genes", {block("chr1", true, "G1:ABC"), block("chr2", true, "G2:DEF")}, 5},
        {"both strands, one gene", {block("chr1", true, "G1:ABC"), block("chr1", false, "G1:ABC")}, 2},
        {"N/A does not count", {block("chr1", true, "N/A"), block("chr1", true, "G1:ABC")}, 0},
        {"two ids, one name", {block("chr1", true, "G1:ABC"), block("chr1", true, "G2:ABC")}, 0},
        {"a novel exon is a gene", {block("chr1", true, "G1:ABC"), block("chr1", true, "novelexon3")}, 4},
        {"third piece ignored", {block("chr1", true, "G1:ABC:x"), block("chr1", true, "G2:ABC:y")}, 0},
        {"all bits", {block("chr1", true, "G1:ABC"), block("chr1", true, "N/A"), block("chr2", false, "G2:DEF")}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Transcript t;
        t.intervals = c.blocks;
        // 8 lies outside the three computed bits, so every expected value, 0 included, shows the
        // call overwrites the byte instead of adding to it.
        t.flags = 8;  // an earlier removal mark is cleared
        t.annotate_discordant_mapping();
        EXPECT_EQ(t.flags, c.flags);
    }
}

TEST(TranscriptGenes, ListsNamesAndIdsPerBlock) {
    Transcript t;
    t.intervals = {block("c", true, "N/A"), block("c", true, "G1:ABC"), block("c", true, "G1:ABC"),
                   block("c", true, "G2:ABC:x"), block("c", true, "G3:")};
    // One entry per block, duplicates kept; "N/A" stays whole in both lists, and "G3:", whose name
    // part would be empty, keeps the whole gid as its name while its id is the text before the
    // colon.
    EXPECT_EQ(t.gene_names(), (std::vector<std::string>{"N/A", "ABC", "ABC", "ABC:x", "G3:"}));
    EXPECT_EQ(t.gene_ids(), (std::vector<std::string>{"N/A", "G1", "G1", "G2", "G3"}));
    // The lazy iterator yields string_views into each block's gid, so the fourth view starts three
    // characters in, just past "G2:".
    std::vector<std::string_view> lazily(t.gene_name_iter().begin(), t.gene_name_iter().end());
    EXPECT_EQ(lazily.size(), 5u);
    EXPECT_EQ(lazily[3].data(), t.intervals[3].gid.data() + 3);  // a view, not a copy
}

TEST(TranscriptRecord, CopiesRareFieldsDeeply) {
    Transcript t;
    t.name = "r";
    EXPECT_FALSE(t.read_names);
    EXPECT_FALSE(t.cell_barcode);
    t.read_names.emplace({"a", "b"});
    t.cell_barcode.emplace("ACGT");
    // The later edits to t must not reach copy, so copying has to clone the pointed-to vector and
    // string.
    Transcript copy = t;
    t.read_names->push_back("c");
    *t.cell_barcode = "TTTT";
    EXPECT_EQ(*copy.read_names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*copy.cell_barcode, "ACGT");
    // HeapOptional is one pointer wide, so an absent rare field costs each transcript only that
    // pointer.
    EXPECT_EQ(sizeof(util::HeapOptional<std::string>), sizeof(void*));
}

}  // namespace
}  // namespace tessaly::transcript
