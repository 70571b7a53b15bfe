// The discover pipeline run as a program: inputs of every kind, the statuses
// of bad input, and the transcripts files.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;
using test::run_process;

const std::string DATA = TESSALY_TEST_DATA "/bam/";
const std::string GTF = DATA + "genes.gtf";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const std::string HEADER = "@HD\tVN:1.6\n@SQ\tSN:chr1\tLN:1000\n@SQ\tSN:chr2\tLN:1000\n@RG\tID:g\tSM:s\n";

// One SAM record line with 50 bases of sequence left out.
std::string sam_record(const std::string& name, const std::string& chrom, int pos, const std::string& cigar,
                       const std::string& tags = "") {
    return name + "\t0\t" + chrom + "\t" + std::to_string(pos) + "\t60\t" + cigar + "\t*\t0\t0\t*\t*" +
           (tags.empty() ? "" : "\t" + tags) + "\n";
}

test::ProcessResult discover(const test::TempDir& dir, std::vector<std::string> extra,
                             const test::ProcessOptions& options = {}) {
    std::vector<std::string> args{TESSALY_BINARY, "discover", "-g", GTF, "-o", (dir / "out").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_process(args, options);
}

TEST(Discover, ReadsEveryKindOfInput) {
    test::TempDir dir;
    write_file(dir / "list.fofn", DATA + "small.bam\n" + DATA + "small.bam\n");
    struct Case {
        std::vector<std::string> inputs;
        std::string total_reads;
        std::string input;  // standard input
    };
    const Case cases[] = {
        {{DATA + "small.sam"}, "4", ""},
        {{DATA + "small.sam.gz"}, "4", ""},
        {{DATA + "small.bam"}, "4", ""},
        {{"file://" + DATA + "small.bam"}, "4", ""},
        {{(dir / "list.fofn").string(), DATA + "small.sam"}, "12", ""},
        {{"-"}, "4", read_file(DATA + "small.sam")},
        {{"/dev/stdin"}, "4", read_file(DATA + "small.sam")},
        {{DATA + "header_only.sam"}, "0", ""},
        // the records before the damage are counted and processed
        {{DATA + "truncated.bam"}, "3663", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-v"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        test::ProcessOptions options;
        options.input = c.input;
        const auto result = discover(dir, args, options);
        EXPECT_EQ(result.status, 0) << c.inputs[0] << "\n" << result.err;
        EXPECT_NE(result.err.find("Total reads:\t" + c.total_reads + "\n"), std::string::npos)
            << c.inputs[0] << "\n" << result.err;
        EXPECT_TRUE(fs::exists(dir / "out.transcripts")) << c.inputs[0];
    }
}

TEST(Discover, BadInputEndsWithItsMessageAndStatus) {
    test::TempDir dir;
    write_file(dir / "empty.fofn", "");
    const auto sam = [&](const std::string& name, const std::string& records) {
        write_file(dir / name, HEADER + records);
        return (dir / name).string();
    };
    struct Case {
        std::vector<std::string> inputs;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{(dir / "empty.fofn").string()}, 74, "No input bam files were found."},
        {{DATA + "unknown_kind.sam"}, 74, "Unknown data type in input [\"" + DATA + "unknown_kind.sam\"]"},
        {{DATA}, 101, "failed to open path " + DATA + " (\"Error: unable to open SAM/BAM/CRAM file at " + DATA + "\")"},
        {{DATA + "not_alignments.fa"}, 101, "failed to open path " + DATA + "not_alignments.fa"},
        {{DATA + "empty.bam"}, 101, "failed to open path " + DATA + "empty.bam"},
        {{DATA + "nothing.bam"}, 101, "(\"Error: file not found: " + DATA + "nothing.bam\")"},
        {{(dir / "missing.fofn").string()}, 101, "File not found for fofn input: Os { code: 2, kind: NotFound"},
        {{"--real-cell-filtering", DATA + "rc_float.sam"}, 101, "Invalid rc tag type. Expected an integer type."},
        // failures inside batch jobs end the run once the pool has drained
        {{sam("m.sam", sam_record("a_ccs", "chr1", 101, "50M"))}, 101,
         "Method assumes alignment CIGAR strings use seq match/mismatch (=/X) instead of alignment match (M). "
         "Cigar: 50M"},
        // CRAM decoding gives M operations for sequence matches
        {{DATA + "small.cram"}, 101, "instead of alignment match (M)"},
        {{sam("sa.sam", sam_record("a_ccs", "chr1", 101, "50=", "SA:Z:chr2,x,+,50=,60,0;"))}, 101,
         "called `Result::unwrap()` on an `Err` value"},
        {{sam("sa_short.sam", sam_record("a_ccs", "chr1", 101, "50=", "SA:Z:chr2,5,+;"))}, 101,
         "called `Option::unwrap()` on a `None` value"},
        {{sam("sa_ref.sam", sam_record("a_ccs", "chr1", 101, "50=", "SA:Z:chr9,5,+,50=,60,0;"))}, 101,
         "called `Option::unwrap()` on a `None` value"},
        {{sam("sa_int.sam", sam_record("a_ccs", "chr1", 101, "50=", "SA:i:5"))}, 101,
         "Unexpected SA tag format: U8(5)"},
    };
    for (const auto& c : cases) {
        const auto result = discover(dir, c.inputs);
        EXPECT_EQ(result.status, c.status) << c.inputs[0] << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.inputs[0] << "\n" << result.err;
        if (c.status == 101 && c.inputs[0].ends_with(".sam") && c.inputs[0].starts_with(dir.path().string())) {
            EXPECT_NE(result.err.find("1 of 1 record batches failed"), std::string::npos) << result.err;
        }
    }
}

TEST(Discover, TranscriptsFileIsTheSameAtEveryThreadCount) {
    // The example reads in batches of 16 records: many batches that finish
    // in any order, merged back into reading order.
    const std::string reads = TESSALY_SOURCE_DIR "/examples/reads.bam";
    const std::string genes = TESSALY_SOURCE_DIR "/examples/genes.gtf";
    const std::string golden = read_file(DATA + "example.transcripts");
    ASSERT_FALSE(golden.empty());
    for (const char* threads : {"1", "8"}) {
        test::TempDir dir;
        const auto result = run_process({TESSALY_BINARY, "discover", "-vv", "-t", threads, "-C", "16", "-g", genes, "-o",
                                         (dir / "sample").string(), "--failing-transcripts", reads});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(read_file(dir / "sample.transcripts"), golden) << threads << " threads";
        EXPECT_NE(result.err.find("Processing batch: 14, 224 records from [\"" + reads + "\"]"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("Processing last batch (15) of size 5"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("54 transcripts considered, 54 processed (0 removed for overlaps)."),
                  std::string::npos)
            << result.err;
        // every primary record that was not kept is set aside
        const std::string failing = read_file(dir / "sample.other.transcripts");
        EXPECT_EQ(std::count(failing.begin(), failing.end(), '\n'), 229 - 43 - 54) << threads << " threads";
    }
}

TEST(Discover, SideFilesFollowTheLogLevelAndTheSettings) {
    test::TempDir dir;
    // warn level: no transcripts file; the failing file is asked for and
    // exists even when nothing is set aside
    auto result = discover(dir, {"--failing-transcripts", DATA + "header_only.sam"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(dir / "out.transcripts"));
    EXPECT_TRUE(fs::exists(dir / "out.other.transcripts"));
    EXPECT_EQ(read_file(dir / "out.other.transcripts"), "");

    // info level, fusion read kept, plain read set aside
    const std::string fusion = sam_record("fus_ccs", "chr1", 101, "50=50S", "SA:Z:chr2,301,+,50S50=,60,0;") +
                               sam_record("plain_ccs", "chr1", 101, "50=");
    write_file(dir / "f.sam", HEADER + fusion);
    result = discover(dir, {"-v", "--failing-transcripts", (dir / "f.sam").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir / "out.transcripts"),
              "Transcript:fus_ccs:5:chr1+:100-150:qpos:0-50:G1:ONE:false:NM0:MQ60|"
              "chr2+:300-350:qpos:50-100:G2:TWO:true:NM0:MQ60\n");
    EXPECT_EQ(read_file(dir / "out.other.transcripts"),
              "Transcript:plain_ccs:0:chr1+:100-150:qpos:0-50:G1:ONE:false:NM0:MQ60\n");
    EXPECT_NE(result.err.find("1 transcripts considered, 1 processed (0 removed for overlaps)."), std::string::npos);

    // an output folder that does not exist: the file that is written first stops the run
    const std::string missing = (dir / "no" / "such").string();
    result = run_process({TESSALY_BINARY, "discover", "-v", "-g", GTF, "-o", missing, (dir / "f.sam").string()});
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(result.err.find("Failed to open transcript_writer output to \"" + missing + ".transcripts\""),
              std::string::npos)
        << result.err;
    result = run_process({TESSALY_BINARY, "discover", "--failing-transcripts", "-g", GTF, "-o", missing,
                          (dir / "f.sam").string()});
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(result.err.find("Failed to make all transcripts path: Os { code: 2, kind: NotFound"), std::string::npos)
        << result.err;

    // a per-breakpoint name without "bed" is used as it is; the events file
    // gets a name of its own
    result = discover(dir, {"-v", "--breakpoints", (dir / "x.txt").string(), (dir / "f.sam").string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(read_file(dir / "x.txt").starts_with("#sourcechromosome\t"));
}

TEST(Discover, LogsItsCommandLineAsGiven) {
    test::TempDir dir;
    const std::vector<std::string> args{TESSALY_BINARY, "discover", "-v", "-g", GTF, "-o", (dir / "out").string(),
                                        DATA + "header_only.sam"};
    const auto result = run_process(args);
    ASSERT_EQ(result.status, 0) << result.err;
    std::string joined;
    for (const auto& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    EXPECT_NE(result.err.find("] CLI: " + joined + "\n"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tessaly::bam_scanner
