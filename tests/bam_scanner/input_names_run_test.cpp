// Input names that are not valid UTF-8, run through the program: a file path
// is any bytes, so such an input is read like any other; the events file's
// command line keeps its bytes, and every log record and message shows it in
// its display form (each byte that is not UTF-8 as U+FFFD).

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/example_run.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;

const std::string DATA = TESSALY_TEST_DATA "/bam/";
const std::string GTF = DATA + "genes.gtf";
const std::string SHOWN = "\xEF\xBF\xBD";  // how a message shows the byte 0xFF

// Three reads whose halves lie on G1 (chr1) and G2 (chr2), one event, and a
// read on G1 alone.
std::string fusion_sam(const std::string& references = "@SQ\tSN:chr1\tLN:1000\n@SQ\tSN:chr2\tLN:1000\n") {
    std::string sam = "@HD\tVN:1.6\n" + references + "@RG\tID:g\tSM:s\tDS:READTYPE=CCS\n";
    for (const std::string read : {"fa_ccs", "fb_ccs", "fc_ccs"}) {
        sam += read + "\t0\tchr1\t101\t60\t50=50S\t*\t0\t0\t*\t*\tSA:Z:chr2,301,+,50S50=,60,0;\n";
        sam += read + "\t2048\tchr2\t301\t60\t50S50=\t*\t0\t0\t*\t*\tSA:Z:chr1,101,+,50=50S,60,0;\n";
    }
    return sam + "plain_ccs\t0\tchr1\t101\t60\t50=\t*\t0\t0\t*\t*\n";
}

// `tessaly discover -g GTF ARGS...` run in `dir`.
test::ProcessResult discover(const test::TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> argv{TESSALY_BINARY, "discover", "-g", GTF};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ProcessOptions options;
    options.working_directory = dir.path();
    return test::run_process(argv, options);
}

// The lines of `text` that hold `part`.
std::vector<std::string> lines_with(const std::string& text, const std::string& part) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
}

TEST(NonUtf8InputNames, AreReadLikeAnyOtherInput) {
    test::TempDir dir;
    dir.write_file("plain.sam", fusion_sam());
    dir.write_file("r\xFF.sam", fusion_sam());
    dir.write_file("l\xFF.fofn", "plain.sam\n");  // its lines stay UTF-8 text
    fs::create_directory(dir / "plain");
    auto result = discover(dir, {"-v", "-o", "plain/s", "plain.sam"});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto expected = test::output_files(dir / "plain");
    ASSERT_NE(expected.at("s.breakpoints.groups.bed").find("\tBP0\tMEDIUM\t"), std::string::npos);

    const std::string absolute = fs::canonical(dir.path()).native() + "/";
    struct Case {
        std::string what;
        std::vector<std::string> inputs;  // after the options
        std::string expanded;             // as "input bam file: " shows it
        std::string settings;             // bam_fn as "Settings: " shows it
        std::string command;              // the inputs on the ##COMMAND line
    };
    const Case cases[] = {
        {"a positional input",
         {"r\xFF.sam"},
         "r" + SHOWN + ".sam",
         "[\"r" + SHOWN + ".sam\"]",
         " " + absolute + "r\xFF.sam"},
        {"a -b input",
         {"-b", "r\xFF.sam"},
         "r" + SHOWN + ".sam",
         "[\"r" + SHOWN + ".sam\"]",
         " -b " + absolute + "r\xFF.sam"},
        {"a list of inputs", {"l\xFF.fofn"}, "plain.sam", "[\"l" + SHOWN + ".fofn\"]", " " + absolute + "l\xFF.fofn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directory(dir / "run");
        std::vector<std::string> args{"-vvv", "-o", "run/s"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        result = discover(dir, args);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string events = test::read_file(dir / "run/s.breakpoints.groups.bed");
        EXPECT_EQ(test::output_files(dir / "run"), expected);
        const auto command = lines_with(events, "##COMMAND=");
        ASSERT_EQ(command.size(), 1u) << events;
        EXPECT_TRUE(command[0].ends_with(c.command)) << command[0];
        EXPECT_NE(result.err.find("] input bam file: " + c.expanded + "\n"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(", bam_fn: " + c.settings + ", "), std::string::npos) << result.err;
        // only the command line, logged as given, carries the byte itself
        const auto raw = lines_with(result.err, "\xFF");
        ASSERT_EQ(raw.size(), 1u) << result.err;
        EXPECT_NE(raw[0].find("] CLI: "), std::string::npos) << raw[0];
        fs::remove_all(dir / "run");
    }
}

TEST(NonUtf8InputNames, FailuresShowTheNameInItsDisplayForm) {
    test::TempDir dir;
    dir.write_file("plain.sam", fusion_sam());
    dir.write_file("r\xFF.sam", fusion_sam());
    dir.write_file("o\xFF.sam", fusion_sam("@SQ\tSN:chr2\tLN:1000\n@SQ\tSN:chr1\tLN:1000\n"));
    fs::copy_file(DATA + "not_alignments.fa", dir / "n\xFF.fa");
    fs::copy_file(DATA + "truncated_line.sam", dir / "t\xFF.sam");
    fs::copy_file(DATA + "unknown_kind.sam", dir / "u\xFF.sam");
    const std::string url = "file://" + fs::canonical(dir.path()).native() + "/r\xFF.sam";
    struct Case {
        std::vector<std::string> inputs;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"m\xFF.sam"},
         101,
         "failed to open path m" + SHOWN + ".sam (\"Error: file not found: m" + SHOWN + ".sam\")\n"},
        {{"-b", "m\xFF.sam"},
         101,
         "failed to open path m" + SHOWN + ".sam (\"Error: file not found: m" + SHOWN + ".sam\")\n"},
        {{"n\xFF.fa"},
         101,
         "failed to open path n" + SHOWN + ".fa (\"Error: unable to open SAM/BAM/CRAM file at n" + SHOWN + ".fa\")\n"},
        {{"t\xFF.sam"}, 101, "Input \"t" + SHOWN + ".sam\" is damaged: 1 unreadable record skipped\n"},
        {{"u\xFF.sam"}, 74, "Unknown data type in input [\"u" + SHOWN + ".sam\"]\n"},
        {{"plain.sam", "o\xFF.sam"},
         101,
         "The reference names of input \"o" + SHOWN + ".sam\" differ from those of the first input \"plain.sam\""},
        // not UTF-8, so not a URL: a path, which does not exist
        {{url}, 101, "(\"Error: file not found: " + url.substr(0, url.size() - 5) + SHOWN + ".sam\")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs.back());
        std::vector<std::string> args{"-o", "s"};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        const auto result = discover(dir, args);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\xFF'), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace tessaly::bam_scanner
