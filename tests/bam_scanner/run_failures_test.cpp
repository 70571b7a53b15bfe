// Runs of `discover` that meet a full disk, an output folder that cannot be
// written, inputs that disagree or a limit on threads: each ends with status
// 101 and a clear message, never with a cut-short result reported as a
// success or with an abort.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;

const std::string DATA = TESSALY_TEST_DATA "/bam/";
const std::string GTF = DATA + "genes.gtf";

// A header of two references and one read whose halves lie on G1 (chr1) and
// G2 (chr2): one line in the transcripts file.
std::string fusion_sam(const std::string& references = "@SQ\tSN:chr1\tLN:1000\n@SQ\tSN:chr2\tLN:1000\n") {
    return "@HD\tVN:1.6\n" + references +
           "fus_ccs\t0\tchr1\t101\t60\t50=50S\t*\t0\t0\t*\t*\tSA:Z:chr2,301,+,50S50=,60,0;\n"
           "plain_ccs\t0\tchr1\t101\t60\t50=\t*\t0\t0\t*\t*\n";
}

test::ProcessResult discover(const test::TempDir& dir, const std::vector<std::string>& args,
                             test::ProcessOptions options = {}, const std::string& annotation = GTF) {
    std::vector<std::string> argv{TESSALY_BINARY, "discover", "-g", annotation};
    argv.insert(argv.end(), args.begin(), args.end());
    options.working_directory = dir.path();
    return test::run_process(argv, options);
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(FullDisk, TheLastWriteOfATranscriptsFileIsChecked) {
    // Both files are shorter than one buffer: all of it reaches the disk at
    // the last write, which used to go unchecked.
    struct Case {
        std::vector<std::string> options;
        std::string file;
    };
    const Case cases[] = {
        {{"-v"}, "s.transcripts"},
        {{"--failing-transcripts"}, "s.other.transcripts"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        dir.write_file("f.sam", fusion_sam());
        fs::create_symlink("/dev/full", dir / c.file);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", "s", "f.sam"});
        const auto result = discover(dir, args);
        EXPECT_EQ(result.status, 101) << c.file << "\n" << result.err;
        EXPECT_NE(result.err.find("Failed to finish writing \"" + c.file + "\": No space left on device\n"),
                  std::string::npos)
            << result.err;
    }
}

TEST(FullDisk, FailingTranscriptsThatCannotBeWrittenEndTheRunWithOneReport) {
    // The example's set-aside transcripts fill several buffers: the jobs meet
    // the full disk while they run. The first says why, one more that the
    // writer is broken, the others nothing.
    test::TempDir dir;
    fs::create_symlink("/dev/full", dir / "s.other.transcripts");
    const auto result = discover(
        dir, {"-t", "2", "-C", "16", "--failing-transcripts", "-o", "s", TESSALY_SOURCE_DIR "/examples/reads.bam"}, {},
        TESSALY_SOURCE_DIR "/examples/genes.gtf");
    EXPECT_EQ(result.status, 101) << result.err;
    EXPECT_EQ(count_of(result.err, "Failed to write transcript: Os { code: 28, kind: StorageFull"), 1u) << result.err;
    EXPECT_LE(count_of(result.err, "PoisonError"), 1u) << result.err;
    EXPECT_NE(result.err.find(" of 15 record batches failed; no output was written but \"s.other.transcripts\", "
                              "which is incomplete\n"),
              std::string::npos)
        << result.err;
    EXPECT_LE(count_of(result.err, "\n"), 3u) << result.err;
}

TEST(FileSizeLimit, AnOutputPastTheLimitStopsTheRunNamingIt) {
    // Every output of the example run is larger than the limit; all but the
    // one under test are written to /dev/null, which no limit applies to.
    // Each used to end the run with SIGXFSZ, without a word.
    const std::vector<std::string> outputs = {"s.transcripts",     "s.other.transcripts",
                                              "s.breakpoints.bed", "s.breakpoints.groups.bed",
                                              "s.unannotated.bed", "s.unannotated.clusters.bed"};
    test::ProcessOptions options;
    options.limits = {{RLIMIT_FSIZE, 2048}};
    for (const std::string& limited : outputs) {
        test::TempDir dir;
        for (const std::string& other : outputs) {
            if (other != limited) fs::create_symlink("/dev/null", dir / other);
        }
        const auto result = discover(
            dir, {"-v", "-n", "--failing-transcripts", "-t", "2", "-o", "s", TESSALY_SOURCE_DIR "/examples/reads.bam"},
            options, TESSALY_TEST_DATA "/bam/novel_exons.gtf");
        EXPECT_EQ(result.status, 101) << limited << "\n" << result.err;
        EXPECT_NE(result.err.find(limited), std::string::npos) << limited << "\n" << result.err;
        // the events file appears only when complete; the others are cut
        if (limited == "s.breakpoints.groups.bed") {
            EXPECT_EQ(dir.entries().size(), outputs.size() - 1) << limited;
        } else {
            EXPECT_EQ(fs::file_size(dir / limited), 2048u) << limited;
        }
    }
}

// The files of a run of the example reads with every output: the events
// file, the side files of info level, the novel exons and the set-aside reads.
const std::vector<std::string> EVERY_OUTPUT = {"s.breakpoints.bed",   "s.breakpoints.groups.bed",
                                               "s.other.transcripts", "s.transcripts",
                                               "s.unannotated.bed",   "s.unannotated.clusters.bed"};
const std::vector<std::string> WITH_EVERY_OUTPUT = {"-v", "-n", "--failing-transcripts", "-t", "2", "-o", "s"};

// Runs the example with every output into `dir`, which then holds them beside the inputs given.
void run_example_with_every_output(const test::TempDir& dir, const std::vector<std::string>& inputs) {
    std::vector<std::string> args = WITH_EVERY_OUTPUT;
    args.push_back(TESSALY_SOURCE_DIR "/examples/reads.bam");
    const auto result = discover(dir, args, {}, TESSALY_TEST_DATA "/bam/novel_exons.gtf");
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected = inputs;
    expected.insert(expected.end(), EVERY_OUTPUT.begin(), EVERY_OUTPUT.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(dir.entries(), expected);
}

TEST(EarlierOutputs, AFailedRunLeavesNoneOfAnEarlierRunsFiles) {
    // The earlier run's events file used to stay beside the new run's files.
    struct Case {
        std::string what;
        std::string sam;  // the failed run's input
        std::string gtf;  // and annotation
        std::vector<std::string> options;
        std::vector<std::string> left;  // what the failed run leaves besides its inputs
    };
    const std::string m_read = "m_ccs\t0\tchr1\t101\t60\t50M\t*\t0\t0\t*\t*\n";
    const std::vector<Case> cases = {
        // the set-aside reads written before the batch failed are this run's
        {"a batch that fails", fusion_sam() + m_read, GTF, WITH_EVERY_OUTPUT, {"s.other.transcripts"}},
        {"an annotation that cannot be loaded", fusion_sam(), "empty.gtf", WITH_EVERY_OUTPUT, {}},
        // the side files, which a run at the default level leaves alone, go too
        {"a batch that fails at the default level", fusion_sam() + m_read, GTF, {"-o", "s"}, {}},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        dir.write_file("f.sam", c.sam);
        dir.write_file("empty.gtf");
        run_example_with_every_output(dir, {"empty.gtf", "f.sam"});
        std::vector<std::string> args = c.options;
        args.push_back("f.sam");
        const auto result = discover(dir, args, {}, c.gtf);
        EXPECT_EQ(result.status, 101) << c.what << "\n" << result.err;
        std::vector<std::string> expected = {"empty.gtf", "f.sam"};
        expected.insert(expected.end(), c.left.begin(), c.left.end());
        EXPECT_EQ(dir.entries(), expected) << c.what;
    }
}

TEST(EarlierOutputs, ARunAtTheDefaultLevelLeavesTheSideFilesOfAnEarlierOne) {
    test::TempDir dir;
    dir.write_file("f.sam", fusion_sam());
    run_example_with_every_output(dir, {"f.sam"});
    const std::string earlier_transcripts = dir.read_file("s.transcripts");
    const auto result = discover(dir, {"-o", "s", "f.sam"});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected = EVERY_OUTPUT;
    expected.push_back("f.sam");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.entries(), expected);
    EXPECT_EQ(dir.read_file("s.transcripts"), earlier_transcripts);
}

TEST(EarlierOutputs, AnInterruptedRunLeavesNoneOfThemAndNoEventsFile) {
    // The run reads a stream whose writer pauses; Ctrl-C comes once it has
    // read records (more than htslib takes in at once: the first block).
    test::TempDir dir;
    run_example_with_every_output(dir, {});
    test::ProcessOptions options;
    options.input = fusion_sam();
    for (int i = 0; i < 3000; ++i)
        options.input += "plain" + std::to_string(i) + "_ccs\t0\tchr1\t101\t60\t50=\t*\t0\t0\t*\t*\n";
    options.signal = SIGINT;
    options.signal_after = "Processing batch: 2,";
    std::vector<std::string> args = WITH_EVERY_OUTPUT;
    args.insert(args.end(), {"-vv", "-C", "1", "-"});
    const auto result = discover(dir, args, options);
    EXPECT_EQ(result.status, 128 + SIGINT) << result.err;
    // the set-aside reads are this run's; nothing else is left
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"s.other.transcripts"});
}

TEST(OutputFolders, CheckedBeforeAnythingIsRead) {
    test::TempDir dir;
    dir.write_file("f.sam", fusion_sam());
    dir.write_file("file");
    fs::create_directories(dir / "ok" / "taken.transcripts");
    struct Case {
        std::vector<std::string> options;
        std::string message;  // "" when the run succeeds
    };
    const std::vector<Case> cases = {
        // the events file is always written
        {{"-o", "missing/s"},
         "Failed to open path \"missing/s.breakpoints.groups.bed\" for writing: No such file or "
         "directory"},
        {{"-v", "-o", "missing/s"},
         "Failed to open transcript_writer output to \"missing/s.transcripts\": No such file or "
         "directory"},
        {{"--failing-transcripts", "-o", "missing/s"},
         "Failed to make all transcripts path: Os { code: 2, kind: NotFound, message: \"No such "
         "file or directory\" }"},
        {{"-o", "file/s"}, "Failed to open path \"file/s.breakpoints.groups.bed\" for writing: Not a directory"},
        {{"-o", "ok/s", "-B", "missing/b.bed"},
         "Failed to open path \"missing/b.groups.bed\" for writing: No such file or directory"},
        {{"-o", "ok/s", "--novel-exon-discovery", "-u", "missing/u.bed"},
         "Failed to open path \"missing/u.bed\" for writing: No such file or directory"},
        {{"-v", "-o", "ok/taken"},
         "Failed to open transcript_writer output to \"ok/taken.transcripts\": Is a directory"},
        // names of a folder, by their form or by what is there: the events
        // file would be named beside the folder
        {{"-v", "-o", "ok/s", "-B", "ok/"},
         "The per-breakpoint file name \"ok/\" names a folder; -B/--breakpoints needs the name of a file"},
        {{"-o", "ok/s", "-B", "ok/."},
         "The per-breakpoint file name \"ok/.\" names a folder; -B/--breakpoints needs the name of a file"},
        {{"-v", "-o", "ok/s", "-B", "ok"},
         "The per-breakpoint file name \"ok\" names a folder; -B/--breakpoints needs the name of a file"},
        {{"-v", "-o", "ok/s", "-B", ".."},
         "The per-breakpoint file name \"..\" names a folder; -B/--breakpoints needs the name of a file"},
        {{"-v", "-o", "ok/s", "-u", "ok/"},
         "The unannotated-segments file name \"ok/\" names a folder; -u/--unannotated_bed needs the name of a "
         "file"},
        {{"-v", "-o", "ok/s", "-n", "-u", "ok"},
         "The unannotated-segments file name \"ok\" names a folder; -u/--unannotated_bed needs the name of a "
         "file"},
        // names from which the events or clusters file cannot be named
        {{"-v", "-o", "ok/s", "-B", "bed"},
         "Cannot derive the \"groups\" file name from \"bed\": its name needs one single-byte character before "
         "the ending \"bed\" (for example \"x.bed\")"},
        {{"-v", "-o", "ok/s", "-n", "-u", "ok/bed"},
         "Cannot derive the \"clusters\" file name from \"ok/bed\": its name needs one single-byte character "
         "before the ending \"bed\" (for example \"x.bed\")"},
        // without novel exon discovery, below info level, no unannotated-segments file is written
        {{"-o", "ok/s", "-u", "missing/u.bed"}, ""},
        {{"-o", "ok/s", "-u", "ok/"}, ""},
        {{"-o", "ok/s", "-u", "bed"}, ""},
        {{"-v", "-o", "ok/s"}, ""},
    };
    const std::vector<std::string> before = dir.entries();
    for (const auto& c : cases) {
        std::vector<std::string> args = c.options;
        args.push_back("f.sam");
        const auto result = discover(dir, args);
        if (c.message.empty()) {
            EXPECT_EQ(result.status, 0) << c.options[1] << "\n" << result.err;
            continue;
        }
        EXPECT_EQ(result.status, 101) << c.message << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message + "\n"), std::string::npos) << result.err;
        // before the annotation and the inputs, and nothing written
        EXPECT_EQ(result.err.find("Loaded"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Total reads"), std::string::npos) << result.err;
        EXPECT_EQ(dir.entries(), before) << c.message;
        // (the runs that succeed come last)
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "ok"), fs::directory_iterator()), 1) << c.message;
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));

    if (::geteuid() != 0) {  // the superuser may write anywhere
        fs::create_directory(dir / "readonly");
        fs::permissions(dir / "readonly", fs::perms::owner_read | fs::perms::owner_exec);
        const auto result = discover(dir, {"-o", "readonly/s", "f.sam"});
        EXPECT_EQ(result.status, 101);
        EXPECT_NE(result.err.find("\"readonly/s.breakpoints.groups.bed\" for writing: Permission denied"),
                  std::string::npos)
            << result.err;
    }
}

TEST(Inputs, ALaterInputWithOtherReferencesStopsBeforeAnyRecordIsRead) {
    // In the second file chr2 has id 0: its chr2 reads would be printed and
    // annotated as chr1 reads.
    test::TempDir dir;
    dir.write_file("a.sam", fusion_sam());
    dir.write_file("b.sam", fusion_sam("@SQ\tSN:chr2\tLN:1000\n@SQ\tSN:chr1\tLN:1000\n"));
    const auto result = discover(dir, {"-v", "-o", "s", "a.sam", "b.sam"});
    EXPECT_EQ(result.status, 101);
    EXPECT_NE(result.err.find("The reference names of input \"b.sam\" differ from those of the first input "
                              "\"a.sam\": reference 0 is \"chr2\" in \"b.sam\" but is \"chr1\" in \"a.sam\"."),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("Total reads"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "s.transcripts"));
}

TEST(ThreadLimits, ThreadsThatCannotStartStopTheRunWithOneMessage) {
    // Every stack as large as the address space: no thread of the run starts.
    test::TempDir dir;
    dir.write_file("f.sam", fusion_sam());
    test::ProcessOptions options;
    options.limits = {{RLIMIT_STACK, rlim_t{1} << 50}};
    const auto result = discover(dir, {"-t", "2", "-o", "s", "f.sam"}, options);
    EXPECT_EQ(result.status, 101) << result.err;
    EXPECT_TRUE(
        result.err.starts_with("failed to spawn thread: only 0 of the 2 threads of a job pool could be "
                               "started ("))
        << result.err;
    EXPECT_EQ(count_of(result.err, "\n"), 1u) << result.err;

    // An earlier run's events file is removed on a thread of its own, which
    // cannot start either: it goes all the same.
    dir.write_file("s.breakpoints.groups.bed", "an earlier run's");
    const auto earlier = discover(dir, {"-t", "2", "-o", "s", "f.sam"}, options);
    EXPECT_EQ(earlier.status, 101) << earlier.err;
    EXPECT_TRUE(earlier.err.starts_with("failed to spawn thread for a stage of the run: ")) << earlier.err;
    EXPECT_EQ(count_of(earlier.err, "\n"), 1u) << earlier.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.sam"});
}

}  // namespace
}  // namespace tessaly::bam_scanner
