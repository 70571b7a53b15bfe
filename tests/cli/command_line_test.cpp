// The command line of the real program: statuses, and what goes to standard
// output and standard error.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "annotation/cache_format.hpp"
#include "annotation/load.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace tessaly {
namespace {

using test::ProcessOptions;
using test::ProcessResult;
using test::TempDir;

// One invocation and its expected outcome, as `check` reads it. Texts in out_has and err_has are
// substrings that must occur somewhere in the stream, in any order. An empty out_has also demands
// an empty standard output. An empty err_has places no demand on standard error.
struct CommandCase {
    std::string name;
    std::vector<std::string> args;  // after the program
    // The exact exit status; the tests below use 0, 2 for usage errors, 66 for a missing
    // annotation file and 101 for other failures.
    int status;
    std::vector<std::string> out_has;  // empty: standard output must be empty
    std::vector<std::string> err_has;
    // The two lacks lists are defaulted so that brace-built cases may stop after err_has. Each
    // text in them must not occur anywhere in its stream.
    std::vector<std::string> out_lacks = {};
    std::vector<std::string> err_lacks = {};
};

// Runs the program in `dir` with a plain, uncoloured log.
ProcessResult run_tessaly(const std::vector<std::string>& args, const TempDir& dir,
                          const std::string& program = TESSALY_BINARY) {
    // The program path becomes argv[0], so passing a symlink changes the name the program sees;
    // UsageLinesNameTheProgramAsInvoked relies on this.
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    // Relative paths in the arguments, such as genes.gtf or out/s, resolve inside the temporary
    // directory. Files the program writes land there too, which is what lets the tests list them
    // with entries().
    options.working_directory = dir.path();
    // TESSALY_LOG is given no value and the log style is set to never. The expected stderr texts
    // carry no colour codes, so they can then be matched byte for byte whatever the caller's
    // environment holds.
    options.environment = {{"TESSALY_LOG", std::nullopt}, {"TESSALY_LOG_STYLE", "never"}};
    return test::run_process(argv, options);
}

// Every assertion here is an EXPECT, so a case reports all of its mismatches and the callers'
// loops still go on to the later cases.
void check(const CommandCase& c, const ProcessResult& r) {
    // Each failure message below prints only the text that was missing or unwanted, so the trace
    // attaches the case name and both whole streams to every failure.
    SCOPED_TRACE(c.name + "\nstdout:\n" + r.out + "\nstderr:\n" + r.err);
    EXPECT_EQ(r.status, c.status);
    // Only standard output gets this emptiness rule. A case with an empty err_has, such as the
    // version cases, accepts any standard error.
    if (c.out_has.empty()) {
        EXPECT_EQ(r.out, "");
    }
    // The search uses find on the whole stream. For example, "Usage: tessaly" passes if it appears
    // anywhere in standard output, whatever comes before or after it.
    for (const auto& text : c.out_has) EXPECT_NE(r.out.find(text), std::string::npos) << text;
    for (const auto& text : c.err_has) EXPECT_NE(r.err.find(text), std::string::npos) << text;
    // A lacks text fails the case if find locates it anywhere, even inside a longer line.
    for (const auto& text : c.out_lacks) EXPECT_EQ(r.out.find(text), std::string::npos) << text;
    for (const auto& text : c.err_lacks) EXPECT_EQ(r.err.find(text), std::string::npos) << text;
}

// An annotation of one gene row.
const std::string ONE_GENE_GTF = "chr1\tsrc\tgene\t1\t100\t.\t+\t.\tgene_id \"G1\"; gene_name \"ONE\";\n";

// These are the four summary lines that a run with no reads logs at info level: zero counts, and a
// percentage of zero over zero printed as NaN. Matching whole lines with their newlines pins the
// padded level column, the target and the tab before each value.
const std::string SUMMARY_TOTAL = "INFO  tessaly::bam_scanner] Total reads:\t0\n";
const std::string SUMMARY_FLAGS = "INFO  tessaly::bam_scanner] Reads filtered for bam flags:\t0\n";
const std::string SUMMARY_SA = "INFO  tessaly::bam_scanner] Reads with SA tag:\t0\n";
const std::string SUMMARY_PERCENT = "INFO  tessaly::bam_scanner] % with SA tag:\tNaN\n";

// Help and version texts go to standard output with status 0. The bare program is the exception:
// it prints top help on standard error and exits 2. Long help of discover must show its extra
// paragraphs and defaults and must hide hidden options. Short help must leave those paragraphs
// out.
TEST(CommandLine, HelpAndVersionGoToStandardOutput) {
    const std::vector<CommandCase> cases = {
        {"no arguments: top help on stderr", {}, 2, {}, {"Usage: tessaly", "discover", "gff-cache"}},
        {"top version", {"-V"}, 0, {"tessaly 0.5.0\n"}, {}},
        {"top long version", {"--version"}, 0, {"tessaly 0.5.0\n"}, {}},
        {"gff-cache version", {"gff-cache", "-V"}, 0, {"gff-cache 0.5.0\n"}, {}},
        {"discover version", {"discover", "--version"}, 0, {"discover 0.5.0\n"}, {}},
        {"top help",
         {"--help"},
         0,
         {"A tool for detecting fusion genes in aligned Orvik RNA data", "Usage: tessaly", "discover", "gff-cache",
          "help"},
         {}},
        {"help subcommand", {"help"}, 0, {"Usage: tessaly [OPTIONS]"}, {}},
        {"long help of discover",
         {"discover", "--help"},
         0,
         {"Identify fusion genes in aligned Orvik Tarnel data", "Usage: tessaly discover", "-b <ADDITIONAL_BAMS>",
          "[FILE]...", "Recognition is based entirely on filename.\n",
          "Warning: the binary cached format has been altered since 0.3.3.",
          "There is no equivalent to --log-level ERROR", "[default: 0.93]", "[default: 0.01]", "[default: 1000]",
          "[default: 10]", "   -v => \"INFO\""},
         {},
         {"--min-min-mapq", "--breakpoints", "--chunk-size", "--immune-all", "--profile",
          "--gtf-transcript-support-level-min", "--novel-exon-discovery", "--unannotated_bed"}},
        {"short help of discover",
         {"discover", "-h"},
         0,
         {"Recognition is based entirely on filename\n", "-r,--real-cell-filtering"},
         {},
         {"Warning: the binary", "There is no equivalent"}},
        {"help of gff-cache by the help subcommand",
         {"help", "gff-cache"},
         0,
         {"Usage: tessaly gff-cache", "-b,--gtf-out <BinaryReferenceAnnotation> [default: *]", "   -v => \"info\"",
          "There is no equivalent to --log-level error"},
         {},
         {"--gtf-transcript-support-level-min"}},
        {"short help of gff-cache",
         {"gff-cache", "-h"},
         0,
         {"-g,--gtf <ReferenceAnnotation>"},
         {},
         {"There is no equivalent"}},
    };
    // All cases share one directory, and nothing here checks what it holds afterwards.
    TempDir dir;
    for (const auto& c : cases) check(c, run_tessaly(c.args, dir));
}

// Standard output is /dev/full, so writing help or version text fails with "No space left on
// device". That failure must be reported on standard error and end with 101, not 0.
TEST(CommandLine, HelpOrVersionThatCannotBeWrittenIsNoSuccess) {
    TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-V"}, {"discover", "-h"}, {"help", "gff-cache"}}) {
        // standard output on a full disk
        std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full", TESSALY_BINARY};
        // The shell sets $0 to the binary and $@ to args, redirects its own standard output and
        // then execs. The program itself therefore inherits /dev/full as its standard output.
        argv.insert(argv.end(), args.begin(), args.end());
        const ProcessResult r = test::run_process(argv);
        EXPECT_EQ(r.status, 101) << args[0];
        // This is whole-stream equality: the write failure must be the only text on standard
        // error, with no help text spilling there.
        EXPECT_EQ(r.err, "Failed to write to standard output: No space left on device\n") << args[0];
    }
}

// Parse errors end with status 2, name the offending word or option on standard error and leave
// standard output empty. Once discover has read its first input, any later word is also an input.
// That is why "-o out" after reads.bam still leaves --output-prefix missing.
TEST(CommandLine, UsageErrorsEndWithStatusTwo) {
    const std::vector<CommandCase> cases = {
        {"help of an unknown subcommand", {"help", "frobnicate"}, 2, {}, {"frobnicate"}},
        {"unknown subcommand", {"frobnicate"}, 2, {}, {"frobnicate", "Usage: tessaly"}},
        {"unknown top option", {"-x"}, 2, {}, {"-x", "Usage: tessaly"}},
        {"gff-cache without -g",
         {"gff-cache"},
         2,
         {},
         {"--gtf is required", "Usage: tessaly gff-cache"},
         {},
         {"ERROR", "INFO"}},
        {"discover without -o",
         {"discover", "-g", "genes.gtf", "reads.bam"},
         2,
         {},
         {"--output-prefix is required", "Usage: tessaly discover"}},
        {"options after the first input are inputs",
         {"discover", "-g", "genes.gtf", "reads.bam", "-o", "out"},
         2,
         {},
         {"--output-prefix is required"}},
        {"i32 above its range",
         {"discover", "-g", "g", "-o", "o", "--max-readthrough", "2147483648"},
         2,
         {},
         {"2147483648", "--max-readthrough"}},
        {"negative unsigned", {"discover", "-g", "g", "-o", "o", "--threads=-1"}, 2, {}, {"--threads"}},
        {"not a number", {"discover", "-g", "g", "-o", "o", "-i", "high"}, 2, {}, {"--min-mean-identity"}},
        {"empty path", {"discover", "-g", "", "-o", "o"}, 2, {}, {"--gtf"}},
        {"empty gff-cache output", {"gff-cache", "-g", "g", "--gtf-out="}, 2, {}, {"--gtf-out"}},
        {"hyphenated spelling of --unannotated_bed",
         {"discover", "-g", "g", "-o", "o", "--unannotated-bed", "u.bed"},
         2,
         {},
         {"--unannotated-bed"}},
        {"a flag takes no value", {"discover", "-g", "g", "-o", "o", "--allow-mito=false"}, 2, {}, {"allow"}},
        {"a set option given twice", {"discover", "-g", "g", "-o", "o", "-t", "1", "-t", "2"}, 2, {}, {"--threads"}},
    };
    TempDir dir;
    for (const auto& c : cases) check(c, run_tessaly(c.args, dir));
}

// The usage line takes the program name from argv[0] as invoked. Run through a symlink named
// "fusions", a discover call without its required options prints "Usage: fusions discover".
TEST(CommandLine, UsageLinesNameTheProgramAsInvoked) {
    TempDir dir;
    std::filesystem::create_symlink(TESSALY_BINARY, dir / "fusions");
    const ProcessResult r = run_tessaly({"discover"}, dir, (dir / "fusions").native());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Usage: fusions discover"), std::string::npos) << r.err;
}

TEST(DiscoverStartUp, ChecksLevelsAndSummary) {
    TempDir dir;
    // One gene row is enough for the annotation to load, so the runs get past annotation loading
    // to the read summary.
    dir.write_file("genes.gtf", ONE_GENE_GTF);
    // An input without records (SAM text; the content decides the format),
    // and the folder of the output prefix.
    for (const char* input : {"reads.bam", "a.bam", "x.bam"}) dir.write_file(input, "@HD\tVN:1.6\n");
    // The output prefix out/s needs its folder to exist. The final directory listing then shows
    // that the outputs went under out/.
    std::filesystem::create_directory(dir / "out");
    const std::vector<std::string> base = {"discover", "-g", "genes.gtf", "-o", "out/s"};
    // `with` appends extra to base and then adds reads.bam unless extra already names it. For
    // example, with({"-Q", "high"}) yields "discover -g genes.gtf -o out/s -Q high reads.bam",
    // while with({"-v", "reads.bam"}) adds no second copy.
    const auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        // The input goes last because every word after the first input is taken as an input.
        // Options in extra must therefore come before it.
        if (std::find(extra.begin(), extra.end(), "reads.bam") == extra.end()) args.push_back("reads.bam");
        return args;
    };
    // A bad --log-level or -Q value ends with 101, not 2. The log-level message lower-cases the
    // given name ("Nonsense" is shown as "nonsense") and the quality message upper-cases it. A -v
    // count wins over any --log-level, even an invalid one. A directory given to -g passes the
    // existence check and only fails when loaded.
    const std::vector<CommandCase> cases = {
        {"default level logs nothing", with({"reads.bam"}), 0, {}, {}, {}, {"INFO", "WARN"}},
        {"-v logs the read summary with no reads",
         with({"-v", "reads.bam"}),
         0,
         {},
         {"INFO  tessaly::cli] Annotation file: \"genes.gtf\"\n", SUMMARY_TOTAL, SUMMARY_FLAGS, SUMMARY_SA,
          SUMMARY_PERCENT},
         {},
         {"Lines invalid", "real cells", "TRACE", "DEBUG"}},
        {"log level in capitals", with({"--log-level", "INFO"}), 0, {}, {SUMMARY_TOTAL}},
        {"warn level hides the summary", with({"--log-level", "warn"}), 0, {}, {}, {}, {"Total reads"}},
        {"-vvv traces the record size", with({"-vvv"}), 0, {}, {"TRACE tessaly::cli] Settings struct size is "}},
        {"unknown log level",
         with({"--log-level", "Nonsense"}),
         101,
         {},
         {"Log level nonsense unexpected. Valid parameters: error, warn, info, debug, trace.\n"},
         {},
         {"INFO", "ERROR"}},
        {"unicode lower-casing of the log level",
         with({"--log-level", "\xC4\xB0NFO"}),
         101,
         {},
         {"Log level i\xCC\x87nfo unexpected."}},
        {"-v wins over the log level", with({"-vv", "--log-level", "nonsense"}), 0, {}, {SUMMARY_TOTAL}},
        {"fusion quality in any case", with({"-Q", "medium"}), 0, {}, {}},
        {"fusion quality HIGH", with({"-Q", "high"}), 0, {}, {}},
        {"unknown fusion quality",
         with({"-Q", "foo"}),
         101,
         {},
         {"Unexpected fusion quality threshold. Expected LOW, MEDIUM, or HIGH. Found FOO\n"}},
        {"unicode upper-casing of the fusion quality",
         with({"-Q",
               "stra\xC3\x9F"
               "e"}),
         101,
         {},
         {"Found STRASSE\n"}},
        {"deprecated -b",
         with({"--log-level", "warn", "-b", "a.bam", "x.bam"}),
         0,
         {},
         {"WARN  tessaly::cli] Deprecation warning: -b is deprecated. Provide input bam "
          "files/urls/fofns as positional arguments.\n"}},
        {"hidden options are accepted",
         with({"--min-min-mapq",
               "1",
               "-d",
               "10",
               "-u",
               "u.bed",
               "-B",
               "b.bed",
               "-l",
               "5",
               "--immune-all",
               "-R",
               "-S",
               "-O",
               "-w",
               "-C",
               "10",
               "--profile",
               "--gtf-transcript-support-level-min",
               "2",
               "--failing-transcripts",
               "--gene-centric-clustering",
               "--allow-no-genes",
               "-n",
               "-A",
               "-E",
               "x.bam"}),
         0,
         {},
         {}},
        {"a directory passes the annotation check, then fails to load",
         {"discover", "-v", "-g", ".", "-o", "o", "reads.bam"},
         101,
         {},
         {"Annotation file: \".\""}},
    };
    // All cases share one directory, so the files any case writes are still there for the listing
    // below.
    for (const auto& c : cases) check(c, run_tessaly(c.args, dir));
    // every output went into out/, but the novel exon files named with -u and
    // the events file named after -B
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.bam", "b.groups.bed", "genes.gtf", "out", "reads.bam",
                                                       "u.bed", "u.clusters.bed", "x.bam"}));
}

// Five annotations keep no rows: an empty file, 512 non-text bytes, /dev/null, an empty file with
// a .gz name, and rows that are all dropped. Both commands must end with 101 and the same message.
// gff-cache must also leave no c.bin behind.
TEST(Annotation, WithoutRecordsBothCommandsStop) {
    // A run without genes, or an empty cache, would otherwise be a success.
    TempDir dir;
    // A header-only SAM is an input with no records, so discover gets as far as loading the
    // annotation.
    dir.write_file("reads.sam", "@HD\tVN:1.6\n");
    // Transcript and CDS rows, a gene typed lncRNA without the allow flag, and an exon with
    // transcript_support_level 1 under a minimum of 2: the test expects none of these rows to be
    // kept.
    const std::string filtered =
        "chr1\tsrc\ttranscript\t1\t100\t.\t+\t.\tgene_id \"G1\"; gene_name \"ONE\";\n"
        "chr1\tsrc\tCDS\t1\t100\t.\t+\t.\tgene_id \"G1\"; gene_name \"ONE\";\n"
        "chr1\tsrc\tgene\t1\t100\t.\t+\t.\tgene_id \"G2\"; gene_name \"TWO\"; gene_type \"lncRNA\";\n"
        "chr1\tsrc\texon\t1\t100\t.\t+\t.\tgene_id \"G3\"; gene_name \"THREE\"; transcript_support_level \"1\";\n";
    std::string random(512, '\0');
    // The bytes are deterministic, so every run feeds the parser the same input.
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 256);
    const std::vector<std::string> annotations = {
        dir.write_file("empty.gtf").native(),    dir.write_file("random.gtf", random).native(),     "/dev/null",
        dir.write_file("empty.gtf.gz").native(), dir.write_file("filtered.gtf", filtered).native(),
    };
    const std::string tail = "\": no gene, exon or UTR row was kept";
    for (const std::string& annotation : annotations) {
        // Both commands get the support-level minimum of 2, so that the exon row of filtered.gtf
        // is dropped as well.
        const std::vector<std::string> discover = {"discover", "-g", annotation, "--gtf-transcript-support-level-min",
                                                   "2",        "-o", "s",        "reads.sam"};
        check({"discover with " + annotation, discover, 101, {}, {"No annotation records in \"" + annotation + tail}},
              run_tessaly(discover, dir));
        const std::vector<std::string> cache = {"gff-cache", "-g", annotation, "--gtf-transcript-support-level-min",
                                                "2",         "-b", "c.bin"};
        check({"gff-cache with " + annotation, cache, 101, {}, {"No annotation records in \"" + annotation + tail}},
              run_tessaly(cache, dir));
        // c.bin is checked after each annotation. If it stayed, the next gff-cache run would be
        // refused as an overwrite rather than reach the annotation check.
        EXPECT_FALSE(std::filesystem::exists(dir / "c.bin")) << annotation;
    }
    // an empty cache, as gff-cache wrote them before
    const std::string cache = dir.write_file("empty.bin").native();
    // The case's args list is left empty because check never reads it; the real arguments go
    // straight to run_tessaly.
    check({"discover with an empty cache", {}, 101, {}, {"No annotation records in \"" + cache + tail}},
          run_tessaly({"discover", "-g", cache, "-o", "s", "reads.sam"}, dir));
}

// A missing -g file ends discover with 66 before anything is created. The error line appears even
// at the default log level.
TEST(DiscoverStartUp, MissingAnnotationEndsBeforeAnyOutput) {
    TempDir dir;
    check({"missing annotation",
           {"discover", "-g", "missing.gtf", "-o", "out", "x.bam"},
           66,
           {},
           {"ERROR tessaly::cli] Annotation file does not exist: \"missing.gtf\"\n"}},
          run_tessaly({"discover", "-g", "missing.gtf", "-o", "out", "x.bam"}, dir));
    // The directory stays empty: neither the output prefix "out" nor any other file is made.
    EXPECT_TRUE(dir.entries().empty());
}

TEST(GffCache, ChecksBeforeWriting) {
    TempDir dir;
    dir.write_file("genes.gtf", ONE_GENE_GTF);
    dir.write_file("existing.bin", "keep me");
    // The existence of the GTF is checked first, so a missing GTF beside an existing output
    // reports 66 and no overwrite refusal. Output names that cannot be written fail before
    // parsing, which is why "Parsed in" is absent even with -v. Unlike discover, gff-cache takes
    // log level names only in lower case.
    const std::vector<CommandCase> cases = {
        {"missing GTF",
         {"gff-cache", "-g", "missing.gtf", "-b", "new.bin"},
         66,
         {},
         {"ERROR tessaly] Annotation file does not exist: \"missing.gtf\"\n"}},
        {"missing GTF beside an existing output",
         {"gff-cache", "-g", "missing.gtf", "-b", "existing.bin"},
         66,
         {},
         {"does not exist"},
         {},
         {"cowardly"}},
        {"existing output",
         {"gff-cache", "-g", "genes.gtf", "-b", "existing.bin"},
         101,
         {},
         {"Error: cowardly refusing to overwrite binary output file.\n"}},
        // what would stop the writer after the parse stops the run before it
        {"a cache name whose temporary name is too long",
         {"gff-cache", "-v", "-g", "genes.gtf", "-b", std::string(250, 'c')},
         101,
         {},
         {"Failed to open path \"" + std::string(250, 'c') + "\" for writing: File name too long\n"},
         {},
         {"Parsed in"}},
        {"a cache in a missing folder",
         {"gff-cache", "-v", "-g", "genes.gtf", "-b", "missing/c.bin"},
         101,
         {},
         {"Failed to lock the output name \"missing/c.bin\" with the lock file \"missing/c.bin.lock\": No such "
          "file or directory\n"},
         {},
         {"Parsed in"}},
        {"log level names are exact",
         {"gff-cache", "-g", "genes.gtf", "--log-level", "INFO"},
         101,
         {},
         {"Log level INFO unexpected. Valid parameters: error, warn, info, debug, trace.\n"}},
        {"-v wins over the log level",
         {"gff-cache", "-v", "-g", "genes.gtf", "-b", "new.bin", "--log-level", "nonsense"},
         0,
         {},
         {"INFO  tessaly] Annotation file: \"genes.gtf\"\n", "INFO  tessaly] Parsed in 1 intervals\n",
          "INFO  tessaly::types] Write 53 bytes to disk at new.bin\n"},
         {},
         {"Log level"}},
        {"debug line",
         {"gff-cache", "-vv", "-g", "genes.gtf", "-b", "other.bin", "--gtf-transcript-support-level-min", "2",
          "--gtf-transcript-allow-lncRNA"},
         0,
         {},
         {"DEBUG tessaly] Parsed in settings: GFFSettings { input_fn: \"genes.gtf\", output_fn: "
          "\"other.bin\", transcript_support_level: 2, allow_lnc_rna: true, verbosity: 2, "
          "log_level: \"error\" } at debug level Debug\n"}},
    };
    for (const auto& c : cases) check(c, run_tessaly(c.args, dir));
    // Only the two successful runs added files. The failed ones left no cache, lock or temporary
    // file, and existing.bin was not overwritten.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"existing.bin", "genes.gtf", "new.bin", "other.bin"}));
}

TEST(GffCache, AFailedWriteLeavesNoFileBehind) {
    // A file-size limit cuts the cache at its last write-out (a few genes) or
    // while it is written (many): a cut file at -b would make a re-run refuse
    // to overwrite it, and `discover` could load it as a whole cache.
    TempDir dir;
    // `genes` writes count gene rows, each 50 bases long, one every 100 bases. i=0 gives 1..50 for
    // G0/N0, and i=1 gives 101..150 for G1/N1.
    const auto genes = [&](const std::string& name, int count) {
        std::string rows;
        for (int i = 0; i < count; ++i) {
            rows += fmt::format("chr1\tsrc\tgene\t{}\t{}\t.\t+\t.\tgene_id \"G{}\"; gene_name \"N{}\";\n", 100 * i + 1,
                                100 * i + 50, i, i);
        }
        dir.write_file(name, rows);
    };
    // 60 genes are cut at the last write-out and 600 genes while the cache is written, as the
    // comment above says. The two expected messages differ accordingly.
    genes("few.gtf", 60);
    genes("many.gtf", 600);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"few.gtf", "Failed to finish writing \"c.bin\": File too large\n"},
        {"many.gtf", " to disk at \"c.bin\"\n"},
    };
    for (const auto& [gtf, message] : cases) {
        ProcessOptions options;
        options.working_directory = dir.path();
        // Each file the child writes is capped at 2048 bytes.
        options.limits = {{RLIMIT_FSIZE, 2048}};
        // run_process is called directly so the limit can be added; the log environment of
        // run_tessaly is not set here.
        const ProcessResult cut = test::run_process({TESSALY_BINARY, "gff-cache", "-g", gtf, "-b", "c.bin"}, options);
        EXPECT_EQ(cut.status, 101) << gtf << "\n" << cut.err;
        // Only the end of standard error is pinned. For many.gtf that end is just the tail " to
        // disk at \"c.bin\"\n".
        EXPECT_TRUE(cut.err.ends_with(message)) << gtf << "\n" << cut.err;
        // After the cut, neither a partial c.bin nor any other file remains beside the two GTFs.
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"few.gtf", "many.gtf"})) << gtf;

        // The same run without the limit must succeed. This shows the failed run left nothing that
        // the overwrite check would refuse.
        const ProcessResult whole = run_tessaly({"gff-cache", "-g", gtf, "-b", "c.bin"}, dir);
        EXPECT_EQ(whole.status, 0) << gtf << "\n" << whole.err;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"c.bin", "few.gtf", "many.gtf"})) << gtf;
        // c.bin is removed so the next case starts again from the two GTFs alone.
        std::filesystem::remove(dir / "c.bin");
    }
}

// The command writes the same bytes as the cache writer given the parsed GTF,
// so `discover` reads back exactly what the GTF holds.
TEST(GffCache, WritesTheCacheOfTheParsedGtf) {
    TempDir dir;
    const std::string gtf = std::string(TESSALY_TEST_DATA) + "/gtf/mini_gencode.gtf";
    const auto result = run_tessaly({"gff-cache", "-v", "-g", gtf, "-b", "genes.gtf.bin"}, dir);
    ASSERT_EQ(result.status, 0) << result.err;

    // The GTF is parsed in-process with the library parser. Its interval count must match the
    // "Parsed in N intervals" line the command logged at -v.
    auto parsed = annotation::parse_intervals(0, false, gtf);
    ASSERT_TRUE(parsed.ok());
    EXPECT_NE(result.err.find(fmt::format("Parsed in {} intervals\n", parsed.value().size())), std::string::npos)
        << result.err;
    const auto expected = dir.path() / "expected.bin";
    // The library writer produces the expected cache from those intervals, and the two files must
    // match byte for byte.
    annotation::write_serialized_intervals(expected, parsed.value());
    EXPECT_EQ(dir.read_file("genes.gtf.bin"), dir.read_file("expected.bin"));
}

}  // namespace
}  // namespace tessaly
