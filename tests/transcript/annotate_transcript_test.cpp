/*
 * Exercises annotate_transcript, which labels each block of a read with a gene id and sets the
 * read's gene and discordance flags, against a small fixed annotation. The helpers build a
 * transcript named m1/ccs, run the step with its own segment set and collect the block labels in
 * block order. With novel exon discovery on, blocks without exon hits are recorded in that segment
 * set, and the tests read it back through take(). The file also covers collect_block_hits adding a
 * synthetic hit, RegionTreeLookup following changes of region, and the trace output of the
 * extended prior.
 */
#include <gtest/gtest.h>

#include <functional>

#include "logging/logger.hpp"
#include "transcript/annotate_transcript.hpp"
#include "transcript/gtf_fixture.hpp"

namespace tessaly::transcript {
namespace {

using testing::gtf_row;
using testing::read_block;

// chr1 +: A (exons 1000..1099, 1500..1599), B (exon 1550..1649) and D (exon
// 1600..1699) form one overlap group through their exons; E is a gene row
// 90..300 and F a UTR row 100..199, neither with exons. chr2 +: C (exon
// 5000..5099), a group of its own.
const annotation::Annotation& fixture() {
    // Built on the first call and kept for the whole test run. gtf_row positions sit one above the
    // ranges named above: rows 1001..1100 give A's exon 1000..1099, and 91..301 give E's gene
    // 90..300.
    static const annotation::Annotation annotation = testing::annotation_from_gtf(
        gtf_row("chr1", "gene", 1001, 2000, '+', "G1", "A") + gtf_row("chr1", "exon", 1001, 1100, '+', "G1", "A") +
        gtf_row("chr1", "exon", 1501, 1600, '+', "G1", "A") + gtf_row("chr1", "gene", 1551, 1650, '+', "G2", "B") +
        gtf_row("chr1", "exon", 1551, 1650, '+', "G2", "B") + gtf_row("chr1", "gene", 1601, 1700, '+', "G4", "D") +
        gtf_row("chr1", "exon", 1601, 1700, '+', "G4", "D") + gtf_row("chr1", "gene", 91, 301, '+', "G5", "E") +
        gtf_row("chr1", "UTR", 101, 200, '+', "G6", "F") + gtf_row("chr2", "gene", 5001, 5100, '+', "G3", "C") +
        gtf_row("chr2", "exon", 5001, 5100, '+', "G3", "C"));
    return annotation;
}

// Only chr1 (index 0) and chr2 (index 1) are listed. Tests also use blocks on chr3 and chrUn.
const NameToTid NAMES = {{"chr1", 0}, {"chr2", 1}};

// A batch job's view of a segment set of its own.
struct Segments {
    unannotated::LockedSegmentSet shared;
    // Declared after shared because members are built in declaration order and batch binds to
    // shared when it is constructed.
    unannotated::BatchSegments batch{shared};
    // Hands the occurrences the batch has gathered to the shared set and returns what the shared
    // set's take gives, so each test inspects only the segments of its own reads.
    unannotated::AlignedSegmentMultiSet take() { return shared.take(batch.take_occurrences()); }
};

struct Annotated {
    Transcript transcript;
    std::vector<std::string> labels;
};

// Runs the step on a fresh transcript and copies each block's gid afterwards. novel switches novel
// exon discovery on, and settings may stay null.
Annotated annotate(std::vector<types::Interval> blocks, Segments& segments, bool novel = false,
                   const cli::Settings* settings = nullptr) {
    Annotated result;
    result.transcript.name = "m1/ccs";
    result.transcript.intervals = std::move(blocks);
    annotate_transcript(result.transcript, fixture(), novel, segments.batch, NAMES, settings);
    for (const auto& b : result.transcript.intervals) result.labels.emplace_back(b.gid);
    return result;
}

// Uses a throwaway segment set, for tests that do not look at recorded segments.
Annotated annotate(std::vector<types::Interval> blocks, bool novel = false, const cli::Settings* settings = nullptr) {
    Segments segments;
    return annotate(std::move(blocks), segments, novel, settings);
}

using Labels = std::vector<std::string>;

TEST(AnnotateTranscript, LabelsBlocksOfOneGene) {
    const auto r = annotate({read_block("chr1", true, 1000, 1100), read_block("chr1", true, 1500, 1600, 100)});
    EXPECT_EQ(r.labels, (Labels{"G1:A", "G1:A"}));
    EXPECT_EQ(r.transcript.flags, 0);
    EXPECT_EQ(r.transcript.gene, "G1:A");
}

TEST(AnnotateTranscript, BlocksWithoutHitsAreNotAGene) {
    const auto r = annotate({read_block("chr1", true, 1000, 1100), read_block("chr3", true, 10, 20, 100)});
    // The chr3 block finds no hit and stays N/A, which makes the flags 1. The read's gene still
    // comes from the block that did hit.
    EXPECT_EQ(r.labels, (Labels{"G1:A", "N/A"}));
    EXPECT_EQ(r.transcript.flags, 1);
    EXPECT_EQ(r.transcript.gene, "G1:A");
    // With no blocks at all, the gene is N/A.
    EXPECT_EQ(annotate({}).transcript.gene, "N/A");
}

TEST(AnnotateTranscript, RelabelsTowardsTheBestGeneOfAnOverlapGroup) {
    // The second block scores B 0.89 and A 0.26 at first; A's sum over the
    // read (0.99 + 0.26) beats B's, so the second pass moves it to A.
    const auto r = annotate({read_block("chr1", true, 1000, 1100), read_block("chr1", true, 1560, 1650, 100)});
    EXPECT_EQ(r.labels, (Labels{"G1:A", "G1:A"}));
    EXPECT_EQ(r.transcript.flags, 0);
    EXPECT_EQ(r.transcript.gene, "G1:A");
}

TEST(AnnotateTranscript, KeepsGenesOfDifferentOverlapGroups) {
    const auto r = annotate({read_block("chr1", true, 1000, 1100), read_block("chr2", true, 5000, 5050, 100)});
    EXPECT_EQ(r.labels, (Labels{"G1:A", "G3:C"}));
    EXPECT_EQ(r.transcript.flags, 5);
    // The chr2 block 5000..5050 against C's exon 5000..5099 shares 50 of 99 positions (0.505).
    EXPECT_EQ(r.transcript.gene, "G1:A");  // 0.99 against 0.505
}

// Asked for the genes of discordant transcripts only, the step gives the same
// labels and flags, the same gene where there are flags, and none elsewhere
// (also where the second pass joins the labels into one gene).
TEST(AnnotateTranscript, GenesOfDiscordantTranscriptsOnly) {
    const std::vector<std::vector<types::Interval>> reads = {
        {read_block("chr1", true, 1000, 1100), read_block("chr1", true, 1500, 1600, 100)},
        {read_block("chr1", true, 1000, 1100), read_block("chr1", true, 1560, 1650, 100)},
        {read_block("chr1", true, 1000, 1100), read_block("chr3", true, 10, 20, 100)},
        {read_block("chr1", true, 1000, 1100), read_block("chr2", true, 5000, 5050, 100)},
    };
    // Each read runs twice: once through annotate for every gene, and once with DiscordantOnly on
    // a transcript whose gene starts as "stale". The nullopt check therefore also shows that the
    // step clears a gene it does not set.
    for (const auto& blocks : reads) {
        const auto every = annotate(blocks);
        Segments segments;
        Transcript t;
        t.name = "m1/ccs";
        t.intervals = blocks;
        t.gene = "stale";
        annotate_transcript(t, fixture(), false, segments.batch, NAMES, nullptr, GeneChoice::DiscordantOnly);
        Labels labels;
        for (const auto& b : t.intervals) labels.emplace_back(b.gid);
        EXPECT_EQ(labels, every.labels);
        EXPECT_EQ(t.flags, every.transcript.flags);
        EXPECT_EQ(t.gene, t.flags != 0 ? every.transcript.gene : std::nullopt) << every.labels.front();
    }
}

TEST(AnnotateTranscript, WithoutNovelExonDiscoveryRecordsNothing) {
    Segments segments;
    // Both blocks lack exon hits, the first even lies in A's gene row. With discovery off, nothing
    // reaches the segment set and both stay N/A.
    const auto r = annotate({read_block("chr1", true, 1200, 1300), read_block("chr1", true, 10, 20, 100)}, segments);
    EXPECT_EQ(r.labels, (Labels{"N/A", "N/A"}));
    EXPECT_EQ(segments.take().total_events, 0u);
}

TEST(AnnotateTranscript, RecordsBlocksWithoutExonHits) {
    Segments segments;
    // In A's intron (only A's gene row), outside everything, on an exon, and
    // outside everything on a reference the header does not know (a block
    // without a reference index).
    types::Interval unknown_reference = read_block("chrUn", true, 10, 20, 300);
    // tid -1 marks a reference the header does not know. The block is still recorded, under -1.
    unknown_reference.tid = -1;
    const auto r = annotate({read_block("chr1", true, 1200, 1300), read_block("chr1", true, 10, 20, 100),
                             read_block("chr1", true, 1000, 1100, 200), unknown_reference},
                            segments, true);
    // The three recorded blocks get segment ids 0, 1 and 2 in order. The one inside A's gene row
    // takes A's label, and the others are named novelexon followed by their id.
    EXPECT_EQ(r.labels, (Labels{"G1:A", "novelexon1", "G1:A", "novelexon2"}));
    EXPECT_EQ(r.transcript.flags & discordance::MULTI_GENE, discordance::MULTI_GENE);

    const auto set = segments.take();
    // Three events, because the block on A's exon is not recorded.
    EXPECT_EQ(set.total_events, 3u);
    EXPECT_EQ(set.rev_id_lut,
              (std::vector<unannotated::AlignedSegment>{{0, true, 1200, 1300}, {0, true, 10, 20}, {-1, true, 10, 20}}));
    // A recorded segment keeps the name of the read that produced it.
    EXPECT_EQ(set.entry(set.rev_id_lut[0])->data[0].metadata.read_name, "m1/ccs");
}

TEST(AnnotateTranscript, SharesOneSegmentBetweenReads) {
    Segments segments;
    EXPECT_EQ(annotate({read_block("chr1", true, 10, 20)}, segments, true).labels, (Labels{"novelexon0"}));
    // The second read's identical block maps to the same segment, id 0, so the set holds two
    // events but one entry.
    EXPECT_EQ(annotate({read_block("chr1", true, 10, 20)}, segments, true).labels, (Labels{"novelexon0"}));
    const auto set = segments.take();
    EXPECT_EQ(set.total_events, 2u);
    EXPECT_EQ(set.data.size(), 1u);
}

TEST(AnnotateTranscript, NamesANovelExonAfterTheHitOfLargestOverlap) {
    // Block [100, 200) against E's gene row 90..300 (overlap 101) and F's UTR
    // 100..199 (overlap 100): E gives the id, although F is the better hit.
    Segments segments;
    const auto r = annotate({read_block("chr1", true, 100, 200)}, segments, true);
    EXPECT_EQ(r.labels, (Labels{"G5:E"}));
    EXPECT_EQ(r.transcript.gene, "G5:E");
}

TEST(AnnotateTranscript, NovelExonsOutsideGenesStayApart) {
    const auto r = annotate({read_block("chr1", true, 10, 20), read_block("chr1", true, 30, 40, 10)}, true);
    EXPECT_EQ(r.labels, (Labels{"novelexon0", "novelexon1"}));
    EXPECT_EQ(r.transcript.flags, 4);
    EXPECT_EQ(r.transcript.gene, "novelexon1");  // equal sums: the later id
}

TEST(AnnotateTranscript, RecordsABlockWithoutLengthButScoresOnlyItsRealHits) {
    Segments segments;
    // The zero-length block [50, 50) is still recorded as one event, but its label stays N/A
    // because only its hits from the annotation are scored.
    const auto r = annotate({read_block("chr1", true, 50, 50)}, segments, true);
    EXPECT_EQ(r.labels, (Labels{"N/A"}));
    EXPECT_EQ(segments.take().total_events, 1u);
}

TEST(CollectBlockHits, PutsTheSyntheticHitInNodeOrder) {
    Segments segments;
    const BlockContext context{fixture(), true, segments.batch, NAMES, "r1"};
    HitList hits;
    std::vector<types::INode> synthetic;
    // Room for one node is reserved before the call because hits keep a pointer into synthetic,
    // and a reallocation would leave that pointer dangling.
    synthetic.reserve(1);
    const types::Interval block = read_block("chr1", true, 100, 200);
    RegionTreeLookup trees;
    trees.reset(fixture());
    collect_block_hits(block, trees.tree_of(block), context, hits, synthetic);
    std::vector<std::string> described;
    for (const Hit& hit : hits) {
        described.emplace_back();
        append_hit_description(described.back(), *hit.node);
    }
    // The synthetic hit spans the block itself, 100-200, is labelled a novel exon within G5, and
    // is placed after the annotation's nodes.
    EXPECT_EQ(described, (std::vector<std::string>{"chr1+:90-300|G5:E(gene)", "chr1+:100-199|G6:F(UTR)",
                                                   "chr1+:100-200|G5:E(novelexon_within_gene)"}));
    ASSERT_EQ(synthetic.size(), 1u);
    EXPECT_EQ(hits.back().node, &synthetic.front());

    // Without novel exon discovery the hits stay as the annotation gives them.
    const BlockContext plain{fixture(), false, segments.batch, NAMES, "r1"};
    // hits still holds three entries from the first call, so the size of 2 shows that the call
    // replaces its contents instead of appending.
    collect_block_hits(block, trees.tree_of(block), plain, hits, synthetic);
    EXPECT_EQ(hits.size(), 2u);
}

// The remembered tree must give way whenever the name or the strand changes.
TEST(RegionTreeLookup, FollowsEveryChangeOfRegion) {
    RegionTreeLookup trees;
    trees.reset(fixture());
    // The list asks for chr1+ twice in a row, then changes only the strand, then only the name,
    // and then asks for chr9, which the annotation lacks. Each answer must equal a direct
    // region_tree lookup.
    for (const auto& [rname, strand] : std::vector<std::pair<std::string, bool>>{{"chr1", true},
                                                                                 {"chr1", true},
                                                                                 {"chr1", false},
                                                                                 {"chr2", false},
                                                                                 {"chr2", true},
                                                                                 {"chr9", true},
                                                                                 {"chr1", true}}) {
        SCOPED_TRACE(rname + (strand ? "+" : "-"));
        EXPECT_EQ(trees.tree_of(read_block(rname, strand, 0, 1)),
                  fixture().region_tree(types::ReferenceRegionView{rname, strand}));
    }
}

// Trace records of one call, with trace logging switched on for its duration.
std::string traced(const std::function<void()>& body) {
    // Trace level must be on before capture starts. Afterwards logging is restarted at Error so
    // that later tests log only errors.
    logging::start(logging::Level::Trace);
    ::testing::internal::CaptureStderr();
    body();
    std::string text = ::testing::internal::GetCapturedStderr();
    logging::start(logging::Level::Error);
    return text;
}

TEST(AnnotateTranscript, ExtendedPriorAddsTheGroupsOtherGenes) {
    // A (1.25), B (0.89) and D (0.36) in one group.
    const auto blocks = {read_block("chr1", true, 1000, 1100), read_block("chr1", true, 1560, 1650, 100)};
    cli::Settings settings;
    settings.extended_prior = true;
    const std::string extended = traced([&] { annotate(blocks, false, &settings); });
    EXPECT_NE(extended.find("Gene assignment (multi): [\"G1:A\", \"G2:B\", \"G4:D\"]"), std::string::npos) << extended;
    // A's 1.25 is 0.99 + 0.26. D's 0.3597 is the second block against D's exon 1600..1699: 50
    // shared positions over a union of 139.
    EXPECT_NE(extended.find("Next-best hits: [(\"G2:B\", 0.89), (\"G4:D\", 0.3597"), std::string::npos);

    settings.extended_prior = false;
    const std::string plain = traced([&] { annotate(blocks, false, &settings); });
    EXPECT_NE(plain.find("Best hits before adding remaining []: [\"G1:A\"]"), std::string::npos) << plain;
    EXPECT_NE(plain.find("Gene assignment (multi): [\"G1:A\"]"), std::string::npos);
    EXPECT_EQ(plain.find("Next-best hits"), std::string::npos);
    // The block 1000..1100 against A's exon 1000..1099 gives an intersection size of 99 and a
    // union size of 100, hence 0.99.
    EXPECT_NE(plain.find("Candidates: Jaccard 0.99, isz 99, usz 100, ivl chr1+:1000-1099|G1:A(exon)|Jaccard 0.89"),
              std::string::npos);
    EXPECT_NE(plain.find("multi gene hits for m1/ccs: {"), std::string::npos);
    // With the extended prior off, only A is assigned, but the chosen scores still list all three
    // genes of the group.
    EXPECT_NE(plain.find("Chose G1:A from hits {\"G1:A\": 1.25, \"G2:B\": 0.89, \"G4:D\": 0.3597"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::transcript
