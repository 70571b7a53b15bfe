/*
 * Checks that make_pairs followed by sort_pairs gives the same breakpoint pairs as a reference
 * built in the test. The reference takes each transcript's pairs from transcript::breakpoints in
 * transcript order, drops pairs with a side on chrM or M unless settings.allow_mito is set, then
 * stable-sorts them by BreakpointPair::compare. The fixtures are one static annotation, fixed
 * 100-base blocks and transcripts that share a name. The cases cover the mitochondrial filter
 * under both settings, the order of tied pairs, 400 random reads and an empty input.
 */
#include "bam_scanner/pair_pass.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/features.hpp"

#include "annotation/load.hpp"
#include "transcript/breakpoints.hpp"

namespace tessaly::bam_scanner {
namespace {

using test::feature;

// The function-local static builds the annotation once, and every test shares it. Its genes on
// chrM, M and chrMT let the filter be checked against all three names.
const annotation::Annotation& test_annotation() {
    static const annotation::Annotation annotation = annotation::build_annotation({
        feature("chr1", true, 0, 9999, "G1:A", "gene"),
        feature("chr1", true, 100000, 109999, "G2:B", "gene"),
        feature("chrM", true, 0, 9999, "G3:C", "gene"),
        feature("M", true, 0, 9999, "G4:D", "gene"),
        feature("chrMT", true, 0, 9999, "G5:E", "gene"),
    });
    return annotation;
}

// Every block spans 100 reference and 100 query positions, on the forward strand, with no edits
// and mapq 60, so blocks differ only in name, tid, start, gene and query start. For example,
// block("chr1", 0, 500, "G1:A", 0) covers 500-600 on the reference and 0-100 on the read.
types::Interval block(const char* rname, std::int32_t tid, std::int64_t pos, const char* gid, std::int64_t qstart) {
    types::Interval b;
    b.rname = rname;
    b.tid = tid;
    b.pos = pos;
    b.end = pos + 100;
    b.qstart = qstart;
    b.qend = qstart + 100;
    b.strand = true;
    b.gid = gid;
    b.nm = 0;
    b.mapq = 60;
    b.identity = 0.99f;
    return b;
}

// All transcripts share one name, so pairs are told apart only by the transcript index that
// breakpoints is given as their id.
transcript::Transcript transcript_of(std::vector<types::Interval> blocks) {
    transcript::Transcript t;
    t.name = "r/ccs";
    t.intervals = std::move(blocks);
    return t;
}

// Transcripts whose pairs tie under the pair order (the same junction in
// several reads), come out of order, and touch the mitochondrial names.
ThreadResults merged_transcripts() {
    ThreadResults merged;
    merged.gene_counts = {{"G1", 4}, {"G2", 4}, {"G3", 1}, {"G4", 1}, {"G5", 1}};
    // The same fusion goes in at indices 0, 2 and 5. Its first block ends at 600 and its second
    // starts at 100500, the junction that TiedPairsKeepTranscriptOrder picks out.
    const auto fusion = [] {
        return transcript_of({block("chr1", 0, 500, "G1:A", 0), block("chr1", 0, 100500, "G2:B", 100)});
    };
    merged.transcripts.push_back(fusion());
    // Transcript 1 passes through a chrM block between two chr1 blocks, so it has pairs with a
    // chrM side.
    merged.transcripts.push_back(transcript_of(
        {block("chr1", 0, 700, "G1:A", 0), block("chrM", 2, 50, "G3:C", 100), block("chr1", 0, 100100, "G2:B", 200)}));
    merged.transcripts.push_back(fusion());
    // Transcript 3 starts on M, one of the two names the filter drops.
    merged.transcripts.push_back(transcript_of({block("M", 3, 50, "G4:D", 0), block("chr1", 0, 300, "G1:A", 100)}));
    // Transcript 4 starts on chrMT, which the reference below does not match, so its pair is kept
    // under both settings.
    merged.transcripts.push_back(transcript_of({block("chrMT", 4, 50, "G5:E", 0), block("chr1", 0, 200, "G1:A", 100)}));
    merged.transcripts.push_back(fusion());
    merged.transcripts.push_back(
        transcript_of({block("chr1", 0, 400, "G1:A", 0), block("chr1", 0, 100900, "G2:B", 100)}));
    return merged;
}

// What the pass must give: every transcript's pairs concatenated in
// transcript order, the mitochondrial ones dropped unless allowed, then a
// stable sort.
std::vector<types::BreakpointPair> expected_pairs(const ThreadResults& merged, const cli::Settings& settings) {
    std::vector<types::BreakpointPair> all;
    for (std::size_t i = 0; i < merged.transcripts.size(); ++i) {
        for (auto& pair :
             transcript::breakpoints(merged.transcripts[i], i, test_annotation(), merged.gene_counts, settings)) {
            // The names are compared exactly, so chrMT or any other name containing M is not
            // counted as mitochondrial.
            const auto mito = [](const types::Breakpoint& side) { return side.rname == "chrM" || side.rname == "M"; };
            if (settings.allow_mito || !(mito(pair.source) || mito(pair.sink))) all.push_back(std::move(pair));
        }
    }
    // A stable sort leaves equal pairs in concatenation order, which is transcript index order, so
    // sort_pairs must keep ties the same way.
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return types::BreakpointPair::compare(a, b) < 0; });
    return all;
}

// The id is read only from the source side of each pair.
std::vector<std::uint64_t> transcript_ids(const std::vector<types::BreakpointPair>& pairs) {
    std::vector<std::uint64_t> ids;
    for (const auto& pair : pairs) ids.push_back(pair.source.transcript_id);
    return ids;
}

TEST(PairPass, SortsStablyAndDropsMitochondrialPairsUnlessAllowed) {
    const ThreadResults merged = merged_transcripts();
    // Both settings run on the same merged input, so only the filter differs between the two
    // checks.
    for (const bool allow_mito : {false, true}) {
        cli::Settings settings;
        settings.allow_mito = allow_mito;
        const auto sorted = sort_pairs(make_pairs(merged, test_annotation(), settings));
        EXPECT_EQ(sorted, expected_pairs(merged, settings)) << "allow_mito " << allow_mito;
        const auto ids = transcript_ids(sorted);
        // The chrMT pair stays either way; chrM and M only when allowed.
        EXPECT_NE(std::find(ids.begin(), ids.end(), 4u), ids.end());
        // Transcript 3 is the one with the M block.
        EXPECT_EQ(std::find(ids.begin(), ids.end(), 3u) != ids.end(), allow_mito);
        // Transcript 1 is the one with the chrM block.
        EXPECT_EQ(std::find(ids.begin(), ids.end(), 1u) != ids.end(), allow_mito);
    }
}

// The three identical fusion transcripts give pairs that tie, and a stable order must list them as
// 0, 2, 5.
TEST(PairPass, TiedPairsKeepTranscriptOrder) {
    cli::Settings settings;
    const auto sorted = sort_pairs(make_pairs(merged_transcripts(), test_annotation(), settings));
    std::vector<std::uint64_t> tied;
    for (const auto& pair : sorted) {
        // Transcript 6 also joins G1 to G2, but its first block ends at 500 and its second starts
        // at 100900, so it is not counted here.
        if (pair.source.pos == 600 && pair.sink.pos == 100500) tied.push_back(pair.source.transcript_id);
    }
    EXPECT_EQ(tied, (std::vector<std::uint64_t>{0, 2, 5}));
}

// Many reads over a few junctions: long runs of tied pairs, transcripts
// without pairs, and an order far from the reading order, so that the pairs
// move along long cycles to their sorted places.
TEST(PairPass, ManyTranscriptsMatchAStableSortOfTheirConcatenatedPairs) {
    struct Choice {
        const char* rname;
        std::int32_t tid;
        const char* gid;
    };
    const Choice choices[] = {{"chr1", 0, "G1:A"}, {"chr1", 0, "G2:B"}, {"chrM", 2, "G3:C"}, {"chrMT", 4, "G5:E"}};
    const std::int64_t starts[] = {300, 500, 100500, 100900};
    // The fixed seed makes every run build the same 400 reads.
    std::mt19937 random(7);
    ThreadResults merged;
    merged.gene_counts = {{"G1", 9}, {"G2", 9}, {"G3", 9}, {"G5", 9}};
    for (int read = 0; read < 400; ++read) {
        std::vector<types::Interval> blocks;
        // count is 1 to 4, so reads have between one and four blocks.
        const int count = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i) {
            const Choice& choice = choices[random() % std::size(choices)];
            blocks.push_back(
                block(choice.rname, choice.tid, starts[random() % std::size(starts)], choice.gid, 100 * i));
        }
        merged.transcripts.push_back(transcript_of(std::move(blocks)));
    }
    for (const bool allow_mito : {false, true}) {
        cli::Settings settings;
        settings.allow_mito = allow_mito;
        EXPECT_EQ(sort_pairs(make_pairs(merged, test_annotation(), settings)), expected_pairs(merged, settings))
            << "allow_mito " << allow_mito;
    }
}

// With no transcripts, both the pass and the sort must still return an empty vector.
TEST(PairPass, NoTranscriptsGiveNoPairs) {
    EXPECT_TRUE(sort_pairs(make_pairs(ThreadResults{}, test_annotation(), cli::Settings{})).empty());
}

}  // namespace
}  // namespace tessaly::bam_scanner
