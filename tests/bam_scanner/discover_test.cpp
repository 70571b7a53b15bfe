// The discover pipeline run as a program: inputs of every kind, the statuses
// of bad input, and the transcripts files.

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <htslib/hts.h>
#include <htslib/sam.h>

#include "support/example_run.hpp"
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
        std::string input;      // standard input
        rlim_t open_files = 0;  // a limit on open files, when set
    };
    const Case cases[] = {
        {{DATA + "small.sam"}, "4", ""},
        {{DATA + "small.sam.gz"}, "4", ""},
        {{DATA + "small.bam"}, "4", ""},
        // a few descriptors above what a run needs: those kept free while the
        // inputs are opened are given back once they are
        {{DATA + "small.bam"}, "4", "", 74},
        {{"file://" + DATA + "small.bam"}, "4", ""},
        {{(dir / "list.fofn").string(), DATA + "small.sam"}, "12", ""},
        {{"-"}, "4", read_file(DATA + "small.sam")},
        {{"/dev/stdin"}, "4", read_file(DATA + "small.sam")},
        {{DATA + "header_only.sam"}, "0", ""},
        // CRAM records are decoded with "M" operations and an MD tag
        {{DATA + "small.cram"}, "4", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"-v"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        test::ProcessOptions options;
        options.input = c.input;
        if (c.open_files > 0) options.limits.emplace_back(RLIMIT_NOFILE, c.open_files);
        const auto result = discover(dir, args, options);
        EXPECT_EQ(result.status, 0) << c.inputs[0] << "\n" << result.err;
        EXPECT_NE(result.err.find("Total reads:\t" + c.total_reads + "\n"), std::string::npos) << c.inputs[0] << "\n"
                                                                                               << result.err;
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
        {{DATA},
         101,
         "failed to open path " + DATA + " (\"Error: unable to open SAM/BAM/CRAM file at " + DATA +
             ": Is a directory\")"},
        {{DATA + "not_alignments.fa"}, 101, "failed to open path " + DATA + "not_alignments.fa"},
        {{DATA + "empty.bam"}, 101, "failed to open path " + DATA + "empty.bam"},
        {{DATA + "nothing.bam"}, 101, "(\"Error: file not found: " + DATA + "nothing.bam\")"},
        {{(dir / "missing.fofn").string()}, 101, "File not found for fofn input: Os { code: 2, kind: NotFound"},
        {{"--real-cell-filtering", DATA + "rc_float.sam"}, 101, "Invalid rc tag type. Expected an integer type."},
        // failures inside batch jobs end the run once the pool has drained;
        // an "M" in a primary record is said on one line
        {{sam("m.sam", sam_record("a_ccs", "chr1", 101, "50M"))},
         101,
         "Method assumes alignment CIGAR strings use seq match/mismatch (=/X) instead of alignment match (M). "
         "Cigar: 50M\n1 of 1 record batches failed"},
        // an "M" in an SA entry, as minimap2 writes them: a second line says what to do
        {{sam("m_sa.sam", sam_record("a_ccs", "chr1", 101, "50=50S", "SA:Z:chr2,301,+,50S50M,60,0;"))},
         101,
         "(M). Cigar: 50S50M\nminimap2 writes M in its SA tags even with --eqx: rebuild them with "
         "scripts/rewrite_sa_tags.py (README.md, \"Reads aligned with minimap2\" under \"Inputs\")\n"
         "1 of 1 record batches failed"},
        // a CRAM record without an MD tag (no reference to make it from)
        {{DATA + "no_md.cram"},
         101,
         "Cigar: 50M (a CRAM record keeps no =/X operations, and this one has no MD tag to tell its matches from "
         "its mismatches)"},
        // an "SA" entry whose blocks would not fit in 64 bits
        {{sam("sa_far.sam",
              sam_record("far_ccs", "chr1", 101, "50=100S", "SA:Z:chr2,9223372036854775807,+,100S50=,60,0;"))},
         101,
         "Read \"far_ccs\" has an alignment that would end past the largest position"},
        {{sam("sa.sam", sam_record("a_ccs", "chr1", 101, "50=", "SA:Z:chr2,x,+,50=,60,0;"))},
         101,
         "called `Result::unwrap()` on an `Err` value"},
        {{sam("sa_short.sam", sam_record("a_ccs", "chr1", 101, "50=", "SA:Z:chr2,5,+;"))},
         101,
         "The SA entry \"chr2,5,+\" has no CIGAR field (in the SA tag of read \"a_ccs\")"},
        // a block past 32-bit positions is not looked up at a position cut to 32 bits
        {{"-n",
          sam("sa_wrap.sam", sam_record("wrap_ccs", "chr1", 101, "50=500S", "SA:Z:chr2,4294967396,+,50S500=,60,0;"))},
         101,
         "Read \"wrap_ccs\" has an alignment with a block at 4294967395-4294967895, outside the positions"},
        {{sam("sa_ref.sam", sam_record("a_ccs", "chr1", 101, "50=", "SA:Z:chr9,5,+,50=,60,0;"))},
         101,
         "called `Option::unwrap()` on a `None` value"},
        {{sam("sa_int.sam", sam_record("a_ccs", "chr1", 101, "50=", "SA:i:5"))},
         101,
         "Unexpected SA tag format: U8(5)"},
    };
    for (const auto& c : cases) {
        const auto result = discover(dir, c.inputs);
        EXPECT_EQ(result.status, c.status) << c.inputs.back() << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.inputs.back() << "\n" << result.err;
        if (c.status == 101 && c.inputs.back().ends_with(".sam") && c.inputs.back().starts_with(dir.path().string())) {
            EXPECT_NE(result.err.find("1 of 1 record batches failed"), std::string::npos) << result.err;
        }
    }
}

TEST(Discover, BlocksAtTheEndsOfThe32BitRangeGoThroughTheWholeRun) {
    // Blocks that just fit, on one reference and strand at both ends of the
    // range: no position arithmetic of the run may overflow or wrap (the
    // sanitized build stops on one).
    test::TempDir dir;
    write_file(dir / "far.sam", HEADER + sam_record("far_ccs", "chr1", 101, "50=200S",
                                                    "SA:Z:chr2,2147483598,+,50S50=150S,60,0;"
                                                    "chr2,-2147483646,+,100S50=100S,60,0;"
                                                    "chr2,-2147483646,-,150S50=50S,60,0;"
                                                    "chr2,2147483598,-,200S50=,60,0;"));
    const auto result = discover(dir, {"-v", (dir / "far.sam").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(dir / "out.transcripts"),
              "Transcript:far_ccs:3:chr1+:100-150:qpos:0-50:G1:ONE:false:NM0:MQ60|"
              "chr2-:2147483597-2147483647:qpos:0-50:N/A:true:NM0:MQ60|"
              "chr2-:-2147483647--2147483597:qpos:50-100:N/A:true:NM0:MQ60|"
              "chr2+:2147483597-2147483647:qpos:50-100:N/A:true:NM0:MQ60|"
              "chr2+:-2147483647--2147483597:qpos:100-150:N/A:true:NM0:MQ60\n");
}

TEST(Discover, DamagedInputsEndWithStatus101OnceTheOutputsAreWritten) {
    const std::string truncated = "; it ends early (truncated), and any records after that point are missing";
    struct Case {
        std::vector<std::string> inputs;
        std::string threads;
        std::vector<std::string> errors;  // one per damaged input
        std::string total_reads;          // empty: not checked
        std::string input = {};           // standard input
    };
    // The start of an input's error; with `skipped`, up to the count.
    const auto damaged = [](const std::string& name, const std::string& skipped) {
        const std::string start = "Input \"" + name + "\" is damaged: ";
        return skipped.empty() ? start : start + skipped + " skipped";
    };
    const Case cases[] = {
        {{DATA + "truncated.bam"}, "1", {damaged(DATA + "truncated.bam", "1 unreadable record") + truncated}, "3663"},
        {{DATA + "truncated.bam"}, "4", {damaged(DATA + "truncated.bam", "1 unreadable record") + truncated}, "3663"},
        {{DATA + "flipped.bam"}, "4", {damaged(DATA + "flipped.bam", "1 unreadable record") + "\n"}, "5473"},
        {{DATA + "bad_name.bam"}, "1", {damaged(DATA + "bad_name.bam", "2 unreadable records") + "\n"}, "1"},
        {{DATA + "extra_ref.bam"}, "1", {damaged(DATA + "extra_ref.bam", "17 unreadable records") + "\n"}, "0"},
        {{DATA + "no_eof.bam"}, "4", {damaged(DATA + "no_eof.bam", "0 unreadable records") + truncated}, "4"},
        {{DATA + "truncated.sam.gz"},
         "1",
         {damaged(DATA + "truncated.sam.gz", "1 unreadable record") + truncated},
         "762"},
        {{DATA + "truncated_line.sam"}, "1", {damaged(DATA + "truncated_line.sam", "1 unreadable record") + "\n"}, "3"},
        {{DATA + "truncated.cram"}, "4", {damaged(DATA + "truncated.cram", "1 unreadable record") + truncated}, "2500"},
        {{DATA + "no_eof.cram"}, "4", {damaged(DATA + "no_eof.cram", "0 unreadable records") + truncated}, "4"},
        {{DATA + "bad_container.cram"},
         "4",
         {damaged(DATA + "bad_container.cram", "1 unreadable record") + truncated},
         "500"},
        {{DATA + "extra_record.cram"},
         "4",
         {damaged(DATA + "extra_record.cram", "1 unreadable record") + truncated},
         "6000"},
        // a stream whose producer died: between BGZF blocks, or inside one
        {{"-"}, "4", {damaged("-", "0 unreadable records") + truncated}, "4", read_file(DATA + "no_eof.bam")},
        // (htslib's threaded reading of a stream drops the blocks it holds
        // when the stream breaks, so fewer records than the file has are read)
        {{"-"}, "1", {damaged("-", "")}, "", read_file(DATA + "truncated.bam")},
        {{"-"}, "4", {damaged("-", "")}, "", read_file(DATA + "truncated.bam")},
        {{"-"}, "4", {damaged("-", "0 unreadable records") + truncated}, "4", read_file(DATA + "no_eof.cram")},
        // whole inputs beside damaged ones
        {{DATA + "small.bam", DATA + "no_eof.bam", DATA + "bad_line.sam"},
         "2",
         {damaged(DATA + "no_eof.bam", "0 unreadable records") + truncated,
          damaged(DATA + "bad_line.sam", "1 unreadable record") + "\n"},
         "10"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        std::vector<std::string> args{"-v", "-t", c.threads};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        test::ProcessOptions options;
        options.input = c.input;
        const auto result = discover(dir, args, options);
        const std::string what = c.inputs.back() + " at " + c.threads + " threads\n" + result.err;
        EXPECT_EQ(result.status, 101) << what;
        for (const auto& error : c.errors) {
            EXPECT_NE(result.err.find("ERROR tessaly::bam_scanner] " + error), std::string::npos) << what;
        }
        // the outputs are complete, and the last word says that they miss reads
        if (!c.total_reads.empty()) {
            EXPECT_NE(result.err.find("Total reads:\t" + c.total_reads + "\n"), std::string::npos) << what;
        }
        EXPECT_TRUE(fs::exists(dir / "out.transcripts")) << what;
        const std::string plural = c.errors.size() == 1 ? "" : "s";
        EXPECT_TRUE(result.err.ends_with("\nThe results are incomplete: " + std::to_string(c.errors.size()) +
                                         " damaged input" + plural +
                                         " (see the errors above); the outputs hold only the records that could "
                                         "be read\n"))
            << what;
    }
}

// What htslib's own reader, on one thread, reads of `path`: its records and
// its read errors.
std::pair<int, int> htslib_records_and_errors(const std::string& path) {
    samFile* in = sam_open(path.c_str(), "r");
    EXPECT_NE(in, nullptr) << path;
    if (!in) return {0, 0};
    sam_hdr_t* header = sam_hdr_read(in);
    bam1_t* record = bam_init1();
    int records = 0, errors = 0;
    for (int got; errors < 100 && (got = sam_read1(in, header, record)) != -1;) (got >= 0 ? records : errors) += 1;
    bam_destroy1(record);
    sam_hdr_destroy(header);
    sam_close(in);
    return {records, errors};
}

TEST(Discover, ABlockThatFailsItsChecksumIsDamageAtEveryThreadCount) {
    // The example BAM with the CRC32 of a block amid the records changed: the
    // block still inflates to data of the right size, and only the checksum
    // tells that they are not what was written.
    test::TempDir dir;
    std::string bytes = read_file(TESSALY_SOURCE_DIR "/examples/reads.bam");
    std::vector<std::size_t> blocks;  // their addresses
    for (std::size_t at = 0; at + 18 <= bytes.size();) {
        blocks.push_back(at);
        at += (static_cast<unsigned char>(bytes[at + 16]) | static_cast<unsigned char>(bytes[at + 17]) << 8) + 1;
    }
    ASSERT_GE(blocks.size(), 5u);  // the header's, three of records at least, the end-of-file marker
    const std::size_t block = blocks.size() / 2;
    bytes[blocks[block + 1] - 8] ^= 0x01;  // the first byte of its 8-byte trailer: the CRC32
    const std::string path = (dir / "bad_crc.bam").string();
    write_file(path, bytes);

    // htslib refuses the block's records and reads on after it.
    const auto [records, errors] = htslib_records_and_errors(path);
    ASSERT_EQ(errors, 1);
    ASSERT_GT(records, 0);
    ASSERT_LT(records, htslib_records_and_errors(TESSALY_SOURCE_DIR "/examples/reads.bam").first);

    for (const char* threads : {"1", "2", "8"}) {
        test::TempDir out;
        const auto result = discover(out, {"-v", "-t", threads, path});
        const std::string what = std::string("at ") + threads + " threads\n" + result.err;
        EXPECT_EQ(result.status, 101) << what;
        EXPECT_NE(result.err.find("ERROR tessaly::bam_scanner] Input \"" + path +
                                  "\" is damaged: 1 unreadable record skipped\n"),
                  std::string::npos)
            << what;
        EXPECT_NE(result.err.find("Total reads:\t" + std::to_string(records) + "\n"), std::string::npos) << what;
    }
}

// A reference folder for htslib's REF_PATH: each sequence of `fasta` in a file
// named by the MD5 checksum of its bases in capitals, as a CRAM header's M5
// fields name them.
void write_reference_folder(const fs::path& fasta, const fs::path& folder) {
    fs::create_directories(folder);
    std::ifstream in(fasta);
    std::string line, bases;
    const auto flush = [&] {
        if (bases.empty()) return;
        hts_md5_context* md5 = hts_md5_init();
        hts_md5_update(md5, bases.data(), static_cast<unsigned long>(bases.size()));
        unsigned char digest[16];
        hts_md5_final(digest, md5);
        hts_md5_destroy(md5);
        char hex[33];
        hts_md5_hex(hex, digest);
        write_file(folder / hex, bases);
        bases.clear();
    };
    while (std::getline(in, line)) {
        if (line.starts_with(">")) {
            flush();
            continue;
        }
        for (const char c : line) bases += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    flush();
}

TEST(Discover, CramGivesTheOutputsOfTheBamItWasMadeFrom) {
    // The CRAM fixture was made from the example BAM; its reference is found
    // by the sequences' checksums, as htslib looks them up.
    test::TempDir dir;
    write_reference_folder(TESSALY_SOURCE_DIR "/examples/genome.fa", dir / "ref");
    test::ProcessOptions options;
    options.environment["REF_PATH"] = (dir / "ref").string() + "/%s";
    options.environment["REF_CACHE"] = std::nullopt;
    const std::string bam = TESSALY_SOURCE_DIR "/examples/reads.bam";
    const std::string genes = TESSALY_SOURCE_DIR "/examples/genes.gtf";
    for (const char* threads : {"1", "8"}) {
        const auto run = [&](const std::string& name, const std::string& input) {
            fs::create_directories(dir / name);
            return run_process({TESSALY_BINARY, "discover", "-v", "-t", threads, "-C", "16", "--failing-transcripts",
                                "-g", genes, "-o", (dir / name / "sample").string(), input},
                               options);
        };
        const auto from_bam = run(std::string("bam") + threads, bam);
        const auto from_cram = run(std::string("cram") + threads, DATA + "example.cram");
        ASSERT_EQ(from_bam.status, 0) << from_bam.err;
        ASSERT_EQ(from_cram.status, 0) << from_cram.err;
        // One thread gives every file in one order; with more, only the
        // transcripts file is the same from run to run.
        const auto bam_files = test::output_files(dir / (std::string("bam") + threads));
        const auto cram_files = test::output_files(dir / (std::string("cram") + threads));
        if (std::string(threads) == "1") {
            EXPECT_GE(bam_files.size(), 3u);
            EXPECT_EQ(cram_files, bam_files);
        }
        EXPECT_EQ(cram_files.at("sample.transcripts"), read_file(DATA + "example.transcripts")) << threads;
        for (const std::string summary : {"Total reads:\t229\n", "Reads with SA tag:\t43\n"}) {
            EXPECT_NE(from_cram.err.find(summary), std::string::npos) << from_cram.err;
        }
    }
}

TEST(Discover, CramFindsItsReferenceThroughEveryFormOfTheSearchVariablesHtslibReads) {
    test::TempDir dir;
    const fs::path ref = dir / "ref";
    write_reference_folder(TESSALY_SOURCE_DIR "/examples/genome.fa", ref);
    fs::create_directories(dir / "cache");
    struct Case {
        std::string ref_path;
        std::optional<std::string> ref_cache;
    };
    const Case cases[] = {
        {ref.string() + "/%s", std::nullopt},
        {ref.string(), std::nullopt},
        {ref.string() + "/%32s", std::nullopt},
        {"file://" + ref.string() + "/%s", std::nullopt},
        {"URL=" + ref.string() + "/%s", std::nullopt},
        {(dir / "nowhere").string(), ref.string() + "/%s"},
        // found through REF_PATH, and copied by htslib into REF_CACHE
        {ref.string() + "/%s", (dir / "cache").string() + "/%2s/%s"},
    };
    for (const Case& c : cases) {
        test::ProcessOptions options;
        options.environment["REF_PATH"] = c.ref_path;
        options.environment["REF_CACHE"] = c.ref_cache;
        const auto result = run_process({TESSALY_BINARY, "discover", "-g", TESSALY_SOURCE_DIR "/examples/genes.gtf",
                                         "-o", (dir / "s").string(), "-v", DATA + "example.cram"},
                                        options);
        const std::string what = c.ref_path + " | " + c.ref_cache.value_or("(unset)") + "\n" + result.err;
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_NE(result.err.find("Total reads:\t229\n"), std::string::npos) << what;
    }
    EXPECT_FALSE(fs::is_empty(dir / "cache"));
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
        const auto result = run_process({TESSALY_BINARY, "discover", "-vv", "-t", threads, "-C", "16", "-g", genes,
                                         "-o", (dir / "sample").string(), "--failing-transcripts", reads});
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
    result = run_process(
        {TESSALY_BINARY, "discover", "--failing-transcripts", "-g", GTF, "-o", missing, (dir / "f.sam").string()});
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
    const std::vector<std::string> args{
        TESSALY_BINARY, "discover", "-v", "-g", GTF, "-o", (dir / "out").string(), DATA + "header_only.sam"};
    const auto result = run_process(args);
    ASSERT_EQ(result.status, 0) << result.err;
    std::string joined;
    for (const auto& arg : args) joined += (joined.empty() ? "" : " ") + arg;
    EXPECT_NE(result.err.find("] CLI: " + joined + "\n"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace tessaly::bam_scanner
