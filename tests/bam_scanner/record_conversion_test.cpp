/*
 * Tests how a batch of SAM records becomes transcripts, and how per-batch results are merged.
 * records_to_transcripts drops records by flag, combines each primary alignment with its SA-tag
 * entries against a small annotation, and counts gene mentions. It also writes the reads it sets
 * aside to a FailingWriter and throws util::StopError with a message naming the cause on malformed
 * input. A separate path splits the M operations of CRAM records by their MD tag.
 * results_collector_thread merges messages in batch-number order, sums gene counts and renumbers
 * unannotated segments by first occurrence. Records are parsed with htslib's sam_parse1 against a
 * two-contig header.
 */
#include "bam_scanner/record_conversion.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "annotation/load.hpp"
#include "bam_scanner/batch_job.hpp"
#include "support/features.hpp"
#include "support/temp_dir.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

using test::feature;

// G1 on chr1 with a long gene range; G2 nested inside it; G3 on chr2.
std::shared_ptr<const annotation::Annotation> test_annotation() {
    // Each call builds a new annotation. Gene coordinates are 0-based, while SAM positions are
    // 1-based, so a record at 101 gives a block starting at 100.
    return std::make_shared<const annotation::Annotation>(annotation::build_annotation({
        feature("chr1", true, 0, 9999, "G1:ONE", "gene"),
        feature("chr1", true, 100, 399, "G1:ONE", "exon"),
        feature("chr1", true, 5000, 5299, "G2:TWO", "gene"),
        feature("chr1", true, 5000, 5299, "G2:TWO", "exon"),
        feature("chr2", true, 100, 399, "G3:THREE", "gene"),
        feature("chr2", true, 100, 399, "G3:THREE", "exon"),
    }));
}

// The contig order here matches the name list and tid map in conversion_data, so tid 0 is chr1 and
// tid 1 is chr2.
const std::string HEADER = "@SQ\tSN:chr1\tLN:20000\n@SQ\tSN:chr2\tLN:20000\n";

// Parses SAM lines into a batch of records.
bamstream::RecordBatch batch_of(const std::vector<std::string>& lines,
                                bamstream::MatchOps match_ops = bamstream::MatchOps::AsRecorded) {
    bamstream::HeaderPtr header(sam_hdr_parse(HEADER.size(), HEADER.c_str()));
    // The batch is sized for one record per input line.
    bamstream::RecordBatch batch(lines.size());
    // One record object is parsed into for every line and then handed to batch.add.
    const bamstream::RecordPtr record = bamstream::make_record();
    for (const auto& line : lines) {
        // The kstring_t points straight at the line's characters, with the capacity counting the
        // terminating null; the const_cast is there because sam_parse1 takes a non-const
        // kstring_t.
        kstring_t text{line.size(), line.size() + 1, const_cast<char*>(line.c_str())};
        // A negative return means htslib could not parse the line. The test is marked failed, but
        // the record is still added.
        EXPECT_GE(sam_parse1(&text, header.get(), record.get()), 0) << line;
        batch.add(*record, match_ops);
    }
    return batch;
}

// Builds one SAM line with MAPQ 60, no mate, and * for SEQ and QUAL, adding tags only when given.
// For example, record("x", 0, "chr1", 101, "100=") gives
// "x\t0\tchr1\t101\t60\t100=\t*\t0\t0\t*\t*".
std::string record(const std::string& name, int flag, const std::string& chrom, int pos, const std::string& cigar,
                   const std::string& tags = "") {
    return name + "\t" + std::to_string(flag) + "\t" + chrom + "\t" + std::to_string(pos) + "\t60\t" + cigar +
           "\t*\t0\t0\t*\t*" + (tags.empty() ? "" : "\t" + tags);
}

RecordConversionData conversion_data() {
    auto names = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"chr1", "chr2"});
    auto ids = std::make_shared<transcript::NameToTid>();
    (*ids)["chr1"] = 0;
    (*ids)["chr2"] = 1;
    return {test_annotation(), names, ids, std::make_shared<RunCounters>(), false};
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RecordsToTranscripts, FiltersConvertsCountsAndSetsAside) {
    test::TempDir dir;
    const auto data = conversion_data();
    unannotated::LockedSegmentSet segments;
    cli::Settings settings;
    FailingWriter failing(dir / "failing");
    // Flags 4, 256 and 2048 are the SAM bits for unmapped, secondary and supplementary records, so
    // these three lines make up flag_filtered.
    const auto batch = batch_of({
        record("unmapped_ccs", 4, "chr1", 101, "100="),
        record("secondary_ccs", 256, "chr1", 101, "100=", "SA:Z:chr2,101,+,100=,60,0;"),
        record("supplementary_ccs", 2048, "chr1", 101, "100="),
        // plain read in G1: no discordance, set aside but counted
        record("plain_ccs", 0, "chr1", 101, "100=", "CB:i:5\tXC:Z:cell"),
        // fusion G1 -> G3 over the SA tag: kept
        record("fusion_ccs", 0, "chr1", 101, "200=100S", "SA:Z:chr2,151,+,200S100=,60,0;\tim:Z:a,b,\tXC:Z:cell7"),
        // G2's block lies inside G1's gene range: removed for overlap
        record("nested_ccs", 0, "chr1", 101, "250=4650N100="),
    });
    const auto results = records_to_transcripts(batch, segments, data, 1, &failing, settings);
    // The writer is closed before its file is read back, so all written lines are in the file.
    failing.close();

    EXPECT_EQ(data.counters->flag_filtered.load(), 3);
    // The secondary record also carries an SA tag but is not counted, so flag filtering comes
    // before SA counting.
    EXPECT_EQ(data.counters->sa_reads.load(), 1);
    EXPECT_EQ(data.counters->removed_for_overlaps.load(), 1);
    ASSERT_EQ(results.transcripts.size(), 1u);
    const auto& fusion = results.transcripts[0];
    // The primary 200=100S at 101 gives chr1 100-300 and query 0-200. The SA entry 200S100= at 151
    // gives chr2 150-250 and query 200-300.
    EXPECT_EQ(fusion.to_string(),
              "Transcript:fusion_ccs:5:chr1+:100-300:qpos:0-200:G1:ONE:false:NM0:MQ60|"
              "chr2+:150-250:qpos:200-300:G3:THREE:true:NM0:MQ60");
    ASSERT_TRUE(fusion.read_names);
    // The im tag a,b, is split on commas, and its trailing empty field gives no name.
    EXPECT_EQ(*fusion.read_names, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(fusion.cell_barcode);
    EXPECT_EQ(*fusion.cell_barcode, "cell7");
    // every annotated transcript counts, kept or not; "N/A" stays at 0
    transcript::GeneCounts counts;
    results.gene_mentions.add_to(counts, unannotated::SegmentNumbering{});
    // G1 is mentioned by plain, fusion and nested, which gives 3; G2 comes from nested and G3 from
    // fusion.
    EXPECT_EQ(counts, (transcript::GeneCounts{{"N/A", 0}, {"G1", 3}, {"G2", 1}, {"G3", 1}}));
    // For nested, 250= from 100 ends at 350, and 4650N skips to 5000, so its second block is
    // 5000-5100 on the query's next 100 bases.
    EXPECT_EQ(read_text(dir / "failing"),
              "Transcript:plain_ccs:0:chr1+:100-200:qpos:0-100:G1:ONE:false:NM0:MQ60\n"
              "Transcript:nested_ccs:12:chr1+:100-350:qpos:0-250:G1:ONE:false:NM0:MQ60|"
              "chr1+:5000-5100:qpos:250-350:G2:TWO:false:NM0:MQ60\n");
}

TEST(RecordsToTranscripts, StopsTheJobOnMalformedRecords) {
    const auto data = conversion_data();
    unannotated::LockedSegmentSet segments;
    cli::Settings settings;
    struct Case {
        std::string line;
        std::string message;
        bamstream::MatchOps match_ops = bamstream::MatchOps::AsRecorded;
    };
    // Each case is one record whose conversion must throw, paired with a substring of the expected
    // message. By default the record's match operations are used as recorded.
    const Case cases[] = {
        {record("m_ccs", 0, "chr1", 101, "100M"), "Cigar: 100M"},
        {record("r_ccs", 16, "chr1", 101, "5S10M"), "Cigar: 10M5S"},
        // an "SA" entry's failure names the read
        {record("sa_ccs", 0, "chr1", 101, "100=", "SA:Z:chr2,101,+,100=,60;"),
         "The SA entry \"chr2,101,+,100=,60\" has no edit distance field (in the SA tag of read \"sa_ccs\")"},
        {record("sa_empty_ccs", 0, "chr1", 101, "100=", "SA:Z:chr2,101,+,100=,60,0;;chr2,1,+,100=,60,0;"),
         "The SA entry \"\" has no position field (in the SA tag of read \"sa_empty_ccs\")"},
        {record("sa_mapq_ccs", 0, "chr1", 101, "100=", "SA:Z:chr2,101,+,100=,x,0;"),
         "called `Result::unwrap()` on an `Err` value: SA mapping quality \"x\": invalid digit (in the SA tag of "
         "read \"sa_mapq_ccs\")"},
        {record("ref_ccs", 0, "chr1", 101, "100=", "SA:Z:chrX,101,+,100=,60,0;"),
         "called `Option::unwrap()` on a `None` value"},
        {record("sa_type_ccs", 0, "chr1", 101, "100=", "SA:f:1.5"), "Unexpected SA tag format: Float(1.5)"},
        {record("im_type_ccs", 0, "chr1", 101, "100=", "im:i:300"), "Unexpected im tag format: U16(300)"},
        // blocks outside 32-bit positions, which the annotation holds, name the read and the entry
        {record("wrap_ccs", 0, "chr1", 101, "50=500S", "SA:Z:chr2,4294977297,+,500S500=,60,0;"),
         "Read \"wrap_ccs\" has an alignment with a block at 4294977296-4294977796, outside the positions tessaly "
         "supports (from -2^31 + 1 to 2^31 - 1): chr2,4294977297,+,500S500="},
        {record("edge_ccs", 0, "chr1", 101, "50=50S", "SA:Z:chr2,2147483599,+,50S50=,60,0;"),
         "block at 2147483598-2147483648, outside"},
        {record("low_ccs", 0, "chr1", 101, "50=50S", "SA:Z:chr2,-2147483647,-,50S50=,60,0;"),
         "block at -2147483648--2147483598, outside"},
        // positions whose blocks would not fit in 64 bits name the read
        {record("far_ccs", 0, "chr1", 101, "50=100S", "SA:Z:chr2,9223372036854775807,+,100S50=,60,0;"),
         "Read \"far_ccs\" has an alignment that would end past the largest position: "
         "chr2,9223372036854775807,+,100S50="},
        {record("far_rev_ccs", 0, "chr1", 101, "50=", "SA:Z:chr2,+9223372036854775759,-,50=,60,0;"),
         "Read \"far_rev_ccs\" has an alignment that would end past the largest position: "
         "chr2,9223372036854775759,-,50="},
        // an "M" of a CRAM record needs its MD tag, which must fit the CIGAR
        {record("cram_ccs", 0, "chr1", 101, "100M"),
         "Cigar: 100M (a CRAM record keeps no =/X operations, and this "
         "one has no MD tag to tell its matches from its mismatches)",
         bamstream::MatchOps::SplitByMd},
        {record("cram_md_ccs", 0, "chr1", 101, "100M", "MD:Z:99"),
         "The MD tag \"99\" of read \"cram_md_ccs\" does not fit its CIGAR 100M", bamstream::MatchOps::SplitByMd},
        {record("cram_md_type_ccs", 0, "chr1", 101, "100M", "MD:i:100"), "(a CRAM record keeps no =/X operations",
         bamstream::MatchOps::SplitByMd},
    };
    // Each record runs in its own batch with no failing writer, and a case fails if no StopError
    // is thrown or its message lacks the expected text.
    for (const auto& c : cases) {
        try {
            (void)records_to_transcripts(batch_of({c.line}, c.match_ops), segments, data, 1, nullptr, settings);
            ADD_FAILURE() << "no stop for " << c.line;
        } catch (const util::StopError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(RecordsToTranscripts, SplitsTheMatchOperationsOfCramRecordsByTheirMdTag) {
    const auto data = conversion_data();
    unannotated::LockedSegmentSet segments;
    cli::Settings settings;
    // the same reads with =/X operations, and with "M" and the MD tag that
    // CRAM decoding gives them
    const auto exact = batch_of({
        record("fusion_ccs", 16, "chr1", 101, "100S20=1X79=", "SA:Z:chr2,151,+,100=100S,60,0;"),
        record("edits_ccs", 0, "chr1", 5001, "10=2D5=1I4=1X80=", "SA:Z:chr2,101,+,101S100=,60,0;"),
    });
    const auto cram = batch_of(
        {
            record("fusion_ccs", 16, "chr1", 101, "100S100M", "SA:Z:chr2,151,+,100=100S,60,0;\tMD:Z:20C79"),
            record("edits_ccs", 0, "chr1", 5001, "10M2D5M1I85M", "SA:Z:chr2,101,+,101S100=,60,0;\tMD:Z:10^AT9G80"),
        },
        bamstream::MatchOps::SplitByMd);
    const auto want = records_to_transcripts(exact, segments, data, 1, nullptr, settings);
    const auto got = records_to_transcripts(cram, segments, data, 1, nullptr, settings);
    ASSERT_EQ(want.transcripts.size(), 2u);
    ASSERT_EQ(got.transcripts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(got.transcripts[i].to_string(), want.transcripts[i].to_string());
    }
    // the edits count the mismatch found in the MD tag
    EXPECT_NE(got.transcripts[1].to_string().find(":NM4:"), std::string::npos) << got.transcripts[1].to_string();
}

// Every add counts, so size equals the number of adds, duplicates included. add_to always leaves
// an N/A entry and adds each mention to its id's count.
TEST(GeneMentions, AddsOneForEveryMention) {
    struct Case {
        const char* what;
        std::vector<std::string> mentions;
        transcript::GeneCounts before;
        transcript::GeneCounts after;
    };
    const Case cases[] = {
        {"no mentions still enter N/A", {}, {}, {{"N/A", 0}}},
        {"an existing N/A keeps its count", {}, {{"N/A", 7}}, {{"N/A", 7}}},
        {"ids that share a prefix stay apart",
         {"G1", "G10", "G1", "G"},
         {{"G10", 4}},
         {{"N/A", 0}, {"G", 1}, {"G1", 2}, {"G10", 5}}},
        {"an empty id is an id", {""}, {}, {{"N/A", 0}, {"", 1}}},
        {"counts wrap at 32 bits", {"G"}, {{"G", 2147483647}}, {{"N/A", 0}, {"G", -2147483647 - 1}}},
    };
    for (const auto& c : cases) {
        GeneMentions mentions;
        for (const auto& id : c.mentions) mentions.add(id);
        EXPECT_EQ(mentions.size(), c.mentions.size()) << c.what;
        auto counts = c.before;
        mentions.add_to(counts, unannotated::SegmentNumbering{});
        EXPECT_EQ(counts, c.after) << c.what;
    }
}

// Messages arrive as batches 3, 1, 2 and come out as first, second, third. G is summed as 2 + 3 +
// 1 = 6.
TEST(ResultsCollector, RestoresBatchOrderAndSumsCounts) {
    auto [sender, receiver] = parallel::make_channel<BatchMessage>();
    const auto batch = [](const char* name, std::int32_t g_count) {
        BatchTranscripts r;
        transcript::Transcript t;
        t.name = name;
        r.transcripts.push_back(t);
        for (std::int32_t i = 0; i < g_count; ++i) r.gene_mentions.add("G");
        return r;
    };
    EXPECT_TRUE(sender.send({3, batch("third", 1)}));
    EXPECT_TRUE(sender.send({1, batch("first", 2)}));
    EXPECT_TRUE(sender.send({2, batch("second", 3)}));
    sender.close();
    const auto merged = results_collector_thread(std::move(receiver));
    ASSERT_EQ(merged.transcripts.size(), 3u);
    EXPECT_EQ(merged.transcripts[0].name, "first");
    EXPECT_EQ(merged.transcripts[1].name, "second");
    EXPECT_EQ(merged.transcripts[2].name, "third");
    EXPECT_EQ(merged.gene_counts.at("G"), 6);
    EXPECT_EQ(merged.gene_counts.at("N/A"), 0);

    auto [empty_sender, empty_receiver] = parallel::make_channel<BatchMessage>();
    empty_sender.close();
    const auto none = results_collector_thread(std::move(empty_receiver));
    EXPECT_TRUE(none.transcripts.empty());
    // With no messages there is no N/A entry either, unlike add_to on an empty GeneMentions.
    EXPECT_TRUE(none.gene_counts.empty());
}

// Jobs number segments as they happen to meet them; the collector renumbers
// them by their first occurrence in reading order, and the kept reads' labels
// and the counts with them. Other labels stay as they are.
TEST(ResultsCollector, NumbersSegmentsInReadingOrder) {
    auto [sender, receiver] = parallel::make_channel<BatchMessage>();
    const auto batch = [](std::vector<std::uint64_t> segments, std::vector<std::string> labels) {
        BatchTranscripts r;
        transcript::Transcript t;
        for (const std::string& label : labels) {
            types::Interval block;
            block.gid = label;
            t.intervals.push_back(block);
            r.gene_mentions.add(transcript::gene_id(label));
        }
        t.gene = labels.front();
        r.transcripts.push_back(t);
        // Each listed id is recorded as one occurrence of that segment in the batch.
        for (const std::uint64_t id : segments) r.occurrences.add(id, "read");
        return r;
    };
    // The second batch's job ran first and numbered its segments 0 and 1.
    EXPECT_TRUE(sender.send({2, batch({0, 1}, {"novelexon0", "G1:A", "novelexon1"})}));
    // Batch 1 comes first in reading order, so its segments 2 and 0 become 0 and 1. Batch 2's 0 is
    // already 1, and its 1 becomes 2. Segment 3 is never named, so it takes 3.
    EXPECT_TRUE(sender.send({1, batch({2, 0}, {"novelexon2", "novelexon7:X"})}));
    sender.close();
    const auto merged = results_collector_thread(std::move(receiver));

    const auto labels = [&](std::size_t i) {
        std::vector<std::string> out;
        for (const auto& block : merged.transcripts[i].intervals) out.emplace_back(block.gid.view());
        return out;
    };
    // novelexon2 became novelexon0, while novelexon7:X is not a plain segment label and is left as
    // it is.
    EXPECT_EQ(labels(0), (std::vector<std::string>{"novelexon0", "novelexon7:X"}));
    EXPECT_EQ(merged.transcripts[0].gene, "novelexon0");
    EXPECT_EQ(labels(1), (std::vector<std::string>{"novelexon1", "G1:A", "novelexon2"}));
    EXPECT_EQ(merged.transcripts[1].gene, "novelexon1");
    std::vector<std::uint64_t> occurrences;
    for (const auto& occurrence : merged.occurrences.list) occurrences.push_back(occurrence.segment_id);
    // Batch 1's occurrences 2, 0 become 0, 1, and batch 2's 0, 1 become 1, 2.
    EXPECT_EQ(occurrences, (std::vector<std::uint64_t>{0, 1, 1, 2}));
    EXPECT_EQ(merged.gene_counts,
              (transcript::GeneCounts{
                  {"N/A", 0}, {"novelexon0", 1}, {"novelexon1", 1}, {"novelexon2", 1}, {"G1", 1}, {"novelexon7", 1}}));
    // A segment no occurrence named (a failed job's) comes after the others.
    EXPECT_EQ(merged.segment_numbering.all(4), (std::vector<std::uint64_t>{1, 2, 0, 3}));
}

}  // namespace
}  // namespace tessaly::bam_scanner
