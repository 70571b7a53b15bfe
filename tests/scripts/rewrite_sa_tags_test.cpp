// minimap2 output prepared for discover: scripts/rewrite_sa_tags.py, which
// rebuilds SA tags from a read's own records, and the whole pipeline that
// README.md gives, run on the example reads.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/example_run.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::test {
namespace {

// The scripts folder under the source tree, with a trailing '/' so script names can be appended
// directly.
const std::string SCRIPTS = TESSALY_SOURCE_DIR "/scripts/";

// Runs the script with python3, giving the SAM text on standard input, and returns its status,
// standard output and standard error.
ProcessResult rewrite_sa_tags(const std::string& sam) {
    ProcessOptions options;
    options.input = sam;
    return run_process({"python3", SCRIPTS + "rewrite_sa_tags.py"}, options);
}

const std::string HEADER = "@HD\tVN:1.6\n@SQ\tSN:chr1\tLN:1000\n@SQ\tSN:chr2\tLN:1000\n";

// Builds one SAM line. where supplies RNAME and POS together, MAPQ is 60, RNEXT, PNEXT, TLEN, SEQ
// and QUAL are placeholders, and tags are added only when given.
std::string record(const std::string& name, int flag, const std::string& where, const std::string& cigar,
                   const std::string& tags = "") {
    return name + "\t" + std::to_string(flag) + "\t" + where + "\t60\t" + cigar + "\t*\t0\t0\t*\t*" +
           (tags.empty() ? "" : "\t" + tags) + "\n";
}

TEST(RewriteSaTags, RebuildsEachReadsSaTagsFromItsOwnRecords) {
    // A primary after its supplementary record, both with minimap2's "M"
    // SA entries; an unmapped read; a secondary record beside its primary.
    const std::string input =
        HEADER + record("r1", 2048, "chr2\t301", "50S50=", "NM:i:0\tSA:Z:chr1,101,+,50M50S,60,2;\ttp:A:P") +
        record("r1", 0, "chr1\t101", "50=1X49S", "NM:i:1\tSA:Z:chr2,301,+,50S50M,60,0;") +
        record("r2", 4, "*\t0", "*") + record("r3", 16, "chr1\t5", "10=", "SA:Z:chr2,1,+,10M,60,0;") +
        record("r3", 256, "chr2\t5", "10=", "SA:Z:chr1,5,-,10M,60,0;");
    const auto result = rewrite_sa_tags(input);
    ASSERT_EQ(result.status, 0) << result.err;
    // Each SA entry is rebuilt from its partner record's actual CIGAR and NM, for example 50=1X49S
    // with NM 1 in place of 50M50S and 2, and is moved after the other tags. r3's secondary record
    // (flag 256) is not taken as a partner, so both of r3's SA tags are dropped. The unmapped r2
    // passes through unchanged.
    EXPECT_EQ(result.out,
              HEADER + record("r1", 2048, "chr2\t301", "50S50=", "NM:i:0\ttp:A:P\tSA:Z:chr1,101,+,50=1X49S,60,1;") +
                  record("r1", 0, "chr1\t101", "50=1X49S", "NM:i:1\tSA:Z:chr2,301,+,50S50=,60,0;") +
                  record("r2", 4, "*\t0", "*") + record("r3", 16, "chr1\t5", "10=") +
                  record("r3", 256, "chr2\t5", "10="));
}

TEST(RewriteSaTags, StopsNamingAReadWhoseRecordsDoNotStandTogether) {
    // Each read's records must form one run holding exactly one primary record. The message gives
    // how many primaries the offending run held.
    const std::string apart = " are apart or repeated: a run of its records holds no primary record";
    struct Case {
        std::string records;
        std::string message;
    };
    // In the first case r2 splits r1's records, so the second run holds only the supplementary. In
    // the second case the first run is the lone supplementary. In the third, one run repeats r1's
    // primary and so holds 2 primaries.
    const Case cases[] = {
        // sorted by position: the read's records are apart
        {record("r1", 0, "chr1\t101", "50=50S") + record("r2", 0, "chr1\t200", "50=") +
             record("r1", 2048, "chr2\t301", "50S50="),
         "the records of read 'r1'" + apart},
        {record("r1", 2048, "chr1\t1", "50S50=") + record("r2", 0, "chr1\t200", "50=") +
             record("r1", 0, "chr2\t301", "50=50S"),
         "the records of read 'r1'" + apart},
        // repeated records
        {record("r2", 0, "chr1\t200", "50=") + record("r1", 0, "chr1\t101", "50=50S") +
             record("r1", 2048, "chr2\t301", "50S50=") + record("r1", 0, "chr1\t101", "50=50S"),
         "the records of read 'r1' are apart or repeated: a run of its records holds 2 primary records"},
    };
    for (const auto& c : cases) {
        const auto result = rewrite_sa_tags(HEADER + c.records);
        EXPECT_EQ(result.status, 1) << c.records;
        // Failures exit with status 1, and the message on standard error is prefixed with the
        // script's name.
        EXPECT_EQ(result.err, "rewrite_sa_tags.py: " + c.message +
                                  " (give each read's records together, as minimap2 writes them)\n")
            << c.records;
    }
}

TEST(RewriteSaTags, StopsNamingTheLineOfACutOrIncompleteRecord) {
    // The input of every case starts with HEADER, lines 1 to 3. A cut used to
    // pass: before NM its record gave NM 0 to the partner's SA entry, inside
    // the old SA tag it lost the tags after it.
    const std::string primary = record("r1", 0, "chr1\t101", "50=1X49S", "NM:i:1\tSA:Z:chr2,301,+,50S50M,60,0;");
    const std::string supplementary =
        record("r1", 2048, "chr2\t301", "50S50=", "NM:i:2\tSA:Z:chr1,101,+,50M50S,60,1;\ttp:A:S");
    // Keeps the line up to just before part, dropping its newline as well, to mimic input cut
    // short there.
    const auto cut_before = [](const std::string& line, const std::string& part) {
        return line.substr(0, line.find(part));
    };
    // A complete record of a read of its own. The written column shows it stays in standard output
    // when a later line is bad.
    const std::string lone = record("r0", 0, "chr1\t5", "10=");
    struct Case {
        std::string what;
        std::string input;    // after HEADER
        std::string message;  // after "rewrite_sa_tags.py: line "
        std::string written;  // standard output after HEADER
    };
    const std::string cut = " has no line end: the input was cut short";
    // Nothing of r1 is written when a later record of it is cut, which shows a read's records are
    // held back until the read is complete. An empty line counts as one field, and tabs in the
    // quoted record are shown as \t.
    const Case cases[] = {
        {"cut before NM", primary + cut_before(supplementary, "NM:i:"), "5" + cut, ""},
        {"cut inside the old SA tag", primary + cut_before(supplementary, ",60,1;"), "5" + cut, ""},
        {"cut after the last tag", primary + supplementary.substr(0, supplementary.size() - 1), "5" + cut, ""},
        {"cut inside the mandatory fields", lone + primary + cut_before(supplementary, "\t60\t"), "6" + cut, lone},
        {"cut read of one record", lone + cut_before(record("r2", 0, "chr1\t9", "10="), "\t*\t"), "5" + cut, lone},
        {"cut header line", "@CO\tcut", "4" + cut, ""},
        {"a record without QUAL", cut_before(lone, "\t*\n") + "\n" + primary + supplementary,
         "4 is not a SAM record (10 of the 11 mandatory fields): 'r0\\t0\\tchr1\\t5\\t60\\t10=\\t*\\t0\\t0\\t*'", ""},
        {"a short record of a read of two", primary + "r1\t2048\tchr2\t301\n" + lone,
         "5 is not a SAM record (4 of the 11 mandatory fields): 'r1\\t2048\\tchr2\\t301'", ""},
        {"two fields", lone + "r2\tx\n", "5 is not a SAM record (2 of the 11 mandatory fields): 'r2\\tx'", lone},
        {"no tabs", "no tabs here\n", "4 is not a SAM record (1 of the 11 mandatory fields): 'no tabs here'", ""},
        {"an empty line", lone + "\n" + lone, "5 is not a SAM record (1 of the 11 mandatory fields): ''", lone},
        {"no read name", record("", 0, "chr1\t5", "10="),
         "4 is not a SAM record (no read name): '\\t0\\tchr1\\t5\\t60\\t10=\\t*\\t0\\t0\\t*\\t*'", ""},
        {"FLAG not a number", "r0\tx\tchr1\t5\t60\t10=\t*\t0\t0\t*\t*\n",
         "4 is not a SAM record (its FLAG is not a number): 'r0\\tx\\tchr1\\t5\\t60\\t10=\\t*\\t0\\t0\\t*\\t*'", ""},
    };
    for (const auto& c : cases) {
        const auto result = rewrite_sa_tags(HEADER + c.input);
        EXPECT_EQ(result.status, 1) << c.what;
        EXPECT_EQ(result.err, "rewrite_sa_tags.py: line " + c.message + "\n") << c.what;
        // Standard output keeps the header plus only the records of reads completed before the bad
        // line.
        EXPECT_EQ(result.out, HEADER + c.written) << c.what;
    }
}

TEST(Minimap2Input, PreparedAsTheReadmeSaysItGivesTheExampleOutputs) {
    TempDir dir;
    // The script writes genome.fa and reads.fa into the folder. Its genome must equal the
    // checked-in examples/genome.fa, or the outputs compared below would differ.
    auto result = run_process({"python3", SCRIPTS + "make_example_reads.py", dir.path().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(dir.read_file("genome.fa"), read_file(TESSALY_SOURCE_DIR "/examples/genome.fa"));

    // The pipeline of README.md with the example's read group, and minimap2's
    // own output kept beside it.
    ProcessOptions options;
    options.working_directory = dir.path();
    // With pipefail, a failure of minimap2, tee, the script or samtools fails the whole command.
    // tee keeps minimap2's raw output as raw.sam, and "$1" is SCRIPTS, passed after the $0 name
    // "prepare".
    result = run_process({"bash", "-c", R"(set -o pipefail
minimap2 -ax splice:hq --eqx -Y --secondary=no -t 2 \
    -R '@RG\tID:example\tSM:example_sample\tDS:READTYPE=TRANSCRIPT' genome.fa reads.fa |
  tee raw.sam |
  python3 "$1/rewrite_sa_tags.py" |
  samtools sort -o reads.bam -)",
                          "prepare", SCRIPTS},
                         options);
    ASSERT_EQ(result.status, 0) << result.err;

    const auto discover = [&](const std::string& name, const std::string& input) {
        // Each run writes its outputs into dir/name with the prefix "sample", so the runs' file
        // names match.
        return discover_run({"-v", "-t", "2", "-o", (dir / name / "sample").string()}, input);
    };
    for (const std::string name : {"example", "prepared", "raw"}) std::filesystem::create_directory(dir / name);
    result = discover("example", EXAMPLE_READS);
    ASSERT_EQ(result.status, 0) << result.err;
    result = discover("prepared", (dir / "reads.bam").string());
    ASSERT_EQ(result.status, 0) << result.err;
    const auto expected = output_files(dir / "example");
    // The prepared BAM must give the same output files as the example reads.
    EXPECT_EQ(output_files(dir / "prepared"), expected);
    ASSERT_TRUE(expected.contains("sample.breakpoints.groups.bed"));
    // The groups file holds at least one MEDIUM entry.
    EXPECT_NE(expected.at("sample.breakpoints.groups.bed").find("\tMEDIUM\t"), std::string::npos);

    // minimap2's own output stops on the "M" of an SA entry, with a line on what to do
    result = discover("raw", (dir / "raw.sam").string());
    // Status 101 ends the run on raw.sam, whose SA entries still hold M.
    EXPECT_EQ(result.status, 101);
    const std::string hint =
        "\nminimap2 writes M in its SA tags even with --eqx: rebuild them with scripts/rewrite_sa_tags.py "
        "(README.md, \"Reads aligned with minimap2\" under \"Inputs\")\n";
    const auto at = result.err.find(hint);
    ASSERT_NE(at, std::string::npos) << result.err;
    // hint starts with its own '\n', so at is the end of the line before it and rfind from at - 1
    // finds the start of that line. When there is no earlier newline, npos + 1 wraps to 0.
    const std::size_t line_start = result.err.rfind('\n', at - 1) + 1;  // 0 when it is the first line
    const std::string line_before = result.err.substr(line_start, at - line_start);
    // The line just before the hint is the CIGAR complaint, ending in the offending CIGAR.
    EXPECT_TRUE(
        line_before.starts_with("Method assumes alignment CIGAR strings use seq match/mismatch (=/X) "
                                "instead of alignment match (M). Cigar: "))
        << result.err;
}

}  // namespace
}  // namespace tessaly::test
