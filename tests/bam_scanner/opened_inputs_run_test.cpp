// Every input is opened once, before the run touches anything, and read from
// what was opened: an input that cannot be opened, or that an output would
// overwrite (through any name htslib reads it by, a device, a CRAM's
// reference), ends the run while every file is as it was.

#include <gtest/gtest.h>
#include <htslib/sam.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/refused_run.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folder.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;

using test::expect_refused_untouched;
using test::UserFolder;

const std::string DATA = TESSALY_TEST_DATA "/bam/";
const std::string REFUSAL = ": an output must never be an input";
// The checksum of the first sequence of ref.fa, by which htslib looks it up.
const std::string CHR1_CHECKSUM = "6525cc075cb2bcf8f07084b0771b32f3";

std::string in_folder(std::string text, const fs::path& folder) {
    for (auto at = text.find("{D}"); at != std::string::npos; at = text.find("{D}")) text.replace(at, 3, folder);
    return text;
}

TEST(OpenedInputs, AnInputThatCannotBeOpenedOrWouldBeWrittenLeavesEveryFileAsItWas) {
    UserFolder user;
    const fs::path& dir = user.dir.path();
    const auto earlier = test::as_a_user(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "s", "reads.bam"});
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    fs::create_directory(dir / "d");
    user.dir.write_file("list.fofn", "preload:reads.bam\n");
    std::string many;
    for (int i = 0; i < 300; ++i) many += "reads.bam\n";
    user.dir.write_file("many.fofn", many);
    fs::copy_file(dir / "reads.bam", dir / "s.transcripts.lock");
    fs::copy_file(dir / "reads.bam", dir / "a.bam ");

    struct Case {
        std::vector<std::string> args;  // after "-g genes.gtf -v -o s"
        std::string message;
        bool reads_standard_input = false;  // reads.bam on standard input
        rlim_t open_files = 0;              // a limit on open files, when set
    };
    const Case cases[] = {
        // htslib's "preload:" reads the file after it, in every spelling
        {{"-B", "reads.bam", "preload:reads.bam"},
         "The per-breakpoint file \"reads.bam\" (-B/--breakpoints) names the input \"preload:reads.bam\"" + REFUSAL},
        {{"-B", "reads.bam", "PreLoad:reads.bam"}, "names the input \"PreLoad:reads.bam\"" + REFUSAL},
        {{"-B", "reads.bam", "preload:file://{D}/reads.bam"},
         "names the input \"preload:file://{D}/reads.bam\"" + REFUSAL},
        {{"-B", "reads.bam", "list.fofn"}, "names the input \"preload:reads.bam\"" + REFUSAL},
        {{"-B", "reads.bam", "-b", "preload:reads.bam"}, "names the input \"preload:reads.bam\"" + REFUSAL},
        {{"preload:nosuch.bam"},
         "failed to open path preload:nosuch.bam (\"Error: file not found: preload:nosuch.bam\")\n"},
        // exactly what follows it, spaces and controls at the end too
        {{"-B", "a.bam ", "preload:a.bam "}, "names the input \"preload:a.bam \"" + REFUSAL},
        {{"preload:reads.bam "},
         "failed to open path preload:reads.bam  (\"Error: file not found: preload:reads.bam \")\n"},
        {{"preload:reads.bam\t"}, "(\"Error: file not found: preload:reads.bam\\t\")\n"},
        // inputs that cannot be opened
        {{"d"}, "failed to open path d (\"Error: unable to open SAM/BAM/CRAM file at d: Is a directory\")\n"},
        {{"-", "-"}, "failed to open path - (\"Error: unable to open SAM/BAM/CRAM file at -\")\n", true},
        {{"-", "/dev/stdin"},
         "failed to open path /dev/stdin (\"Error: unable to open SAM/BAM/CRAM file at -\")\n",
         true},
        {{"many.fofn"},
         "failed to open path reads.bam (\"Error: unable to open SAM/BAM/CRAM file at reads.bam: Too many open "
         "files\")\n",
         false,
         256},
        {{"file://otherhost/x.bam"},
         "failed to open path file://otherhost/x.bam (\"Error: unable to open SAM/BAM/CRAM file at "
         "file://otherhost/x.bam: Protocol not supported\")\n"},
        // a lock file is made and removed: never at an input
        {{"s.transcripts.lock"},
         "The lock file of the transcripts file \"s.transcripts\" (-o/--output-prefix) is the input "
         "\"s.transcripts.lock\": a run never writes or removes an input"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-g", "genes.gtf", "-v", "-o", "s"};
        for (const std::string& arg : c.args) args.push_back(in_folder(arg, dir));
        test::ProcessOptions options;
        if (c.reads_standard_input) options.input_file = dir / "reads.bam";
        if (c.open_files > 0) options.limits.emplace_back(RLIMIT_NOFILE, c.open_files);
        expect_refused_untouched(dir, args, in_folder(c.message, dir), options);
    }
}

TEST(OpenedInputs, AnInputIsReadAsTheFileItsNameNames) {
    UserFolder user;
    const fs::path& dir = user.dir.path();
    // one read in the files named; all reads in the files htslib's own
    // reading of the names would take
    user.dir.write_file("a.bam##idx##b", test::ONE_FUSION_SAM);
    fs::copy_file(dir / "reads.bam", dir / "a.bam");
    user.dir.write_file("r eads.bam", test::ONE_FUSION_SAM);
    user.dir.write_file("a.bam ", test::ONE_FUSION_SAM);
    fs::copy_file(dir / "reads.bam", dir / "r%20eads.bam");
    for (const std::string input : {"a.bam##idx##b", "file://{D}/r%20eads.bam", "file://{D}/r eads.bam",
                                    "preload:a.bam##idx##b", "PRELOAD:file://{D}/r%20eads.bam", "preload:a.bam "}) {
        const auto result = test::tessaly(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "t", in_folder(input, dir)});
        EXPECT_EQ(result.status, 0) << input << "\n" << result.err;
        EXPECT_NE(result.err.find("Total reads:\t1\n"), std::string::npos) << input << "\n" << result.err;
    }
}

// A CRAM without records whose header names its references by their
// checksums and, when given, by `uri`.
void write_cram(const fs::path& path, const std::string& uri) {
    const std::string named = uri.empty() ? "" : "\tUR:" + uri;
    const std::string header = "@HD\tVN:1.6\n@SQ\tSN:chr1\tLN:1000\tM5:" + CHR1_CHECKSUM + named +
                               "\n@SQ\tSN:chr2\tLN:1000\tM5:5cca518cc0df6b62e360816f79c34a32" + named + "\n";
    samFile* out = sam_open(path.c_str(), "wc");
    ASSERT_NE(out, nullptr);
    sam_hdr_t* parsed = sam_hdr_parse(header.size(), header.c_str());
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(sam_hdr_write(out, parsed), 0);
    sam_hdr_destroy(parsed);
    EXPECT_EQ(sam_close(out), 0);
}

TEST(OpenedInputs, EveryPlaceWhereHtslibReadsOrWritesACramsReferenceIsAnInput) {
    UserFolder user;
    const fs::path& dir = user.dir.path();
    // earlier results, which a refused run must leave
    const auto earlier = test::as_a_user(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "s", "reads.bam"});
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    fs::copy_file(DATA + "ref.fa", dir / "ref.fa");
    fs::copy_file(DATA + "ref.fa.fai", dir / "ref.fa.fai");
    fs::create_directories(dir / "noindex");
    fs::copy_file(DATA + "ref.fa", dir / "noindex" / "ref.fa");  // htslib builds its ".fai" while reading
    fs::create_directories(dir / "refs");
    fs::copy_file(DATA + "ref.fa", dir / "refs" / CHR1_CHECKSUM);  // as a reference cache holds it
    const std::string cached = CHR1_CHECKSUM.substr(0, 2) + "/" + CHR1_CHECKSUM.substr(2, 2) + "/";
    fs::create_directories(dir / "cache" / cached);
    fs::copy_file(DATA + "ref.fa", dir / "cache" / cached / CHR1_CHECKSUM.substr(4));
    fs::create_directories(dir / "new-cache" / cached);  // where htslib copies what REF_PATH gives
    write_cram(dir / "r.cram", (dir / "ref.fa").native());
    write_cram(dir / "u.cram", "file:" + (dir / "ref.fa").native());
    write_cram(dir / "n.cram", (dir / "noindex" / "ref.fa").native());
    write_cram(dir / "m.cram", "");
    using Environment = std::map<std::string, std::optional<std::string>>;
    struct Case {
        std::vector<std::string> args;  // after "-g genes.gtf -o s"
        std::string message;
        Environment environment;
    };
    const Environment unset = {{"REF_PATH", std::nullopt}, {"REF_CACHE", std::nullopt}};
    const auto ref_path = [](const std::string& value) {
        return Environment{{"REF_PATH", value}, {"REF_CACHE", std::nullopt}};
    };
    const std::string in_refs = "/refs/" + CHR1_CHECKSUM + "\" of the input \"m.cram\"" + REFUSAL;
    const std::string unsafe = "Cannot look for the references of the input \"m.cram\" with ";
    const Case cases[] = {
        // by the UR, with the index files htslib reads or builds
        {{"-v", "-B", "ref.fa", "r.cram"},
         "The per-breakpoint file \"ref.fa\" (-B/--breakpoints) names the reference file \"{D}/ref.fa\" of the "
         "input \"r.cram\"" +
             REFUSAL,
         unset},
        {{"-v", "-B", "ref.fa.fai", "r.cram"},
         "names the reference file \"{D}/ref.fa.fai\" of the input \"r.cram\"" + REFUSAL,
         unset},
        {{"-n", "-u", "ref.fa", "u.cram"}, "names the reference file \"{D}/ref.fa\" of the input \"u.cram\"", unset},
        {{"-v", "-B", "noindex/ref.fa.fai", "n.cram"},
         "names the reference file \"{D}/noindex/ref.fa.fai\" of the input \"n.cram\"" + REFUSAL,
         unset},
        // by its checksum, in every form of REF_PATH that reaches a file of this machine
        {{"-v", "-B", "refs/" + CHR1_CHECKSUM, "m.cram"},
         "names the reference file \"{D}/refs/" + CHR1_CHECKSUM + "\" of the input \"m.cram\"" + REFUSAL,
         ref_path("https://example.org/%s:{D}/refs/%s")},
        {{"-v", "-B", "refs/" + CHR1_CHECKSUM, "m.cram"}, in_refs, ref_path("file://{D}/refs/%s")},
        {{"-v", "-B", "refs/" + CHR1_CHECKSUM, "m.cram"}, in_refs, ref_path("FILE://{D}/refs/%s")},
        {{"-v", "-B", "refs/" + CHR1_CHECKSUM, "m.cram"}, in_refs, ref_path("URL={D}/refs/%s")},
        // and in the working folder, last
        {{"-v", "-B", CHR1_CHECKSUM, "m.cram"},
         "names the reference file \"" + CHR1_CHECKSUM + "\" of the input \"m.cram\"" + REFUSAL,
         ref_path("{D}/nowhere")},
        {{"-v", "-B", CHR1_CHECKSUM, "m.cram"},
         "names the reference file \"" + CHR1_CHECKSUM + "\" of the input \"m.cram\"" + REFUSAL,
         ref_path("")},
        // in the cache, with REF_PATH or without, there or where htslib would copy it
        {{"-v", "-B", "cache/" + cached + CHR1_CHECKSUM.substr(4), "m.cram"},
         "names the reference file \"{D}/cache/" + cached + CHR1_CHECKSUM.substr(4) + "\" of the input",
         {{"REF_PATH", "{D}/nowhere"}, {"REF_CACHE", "{D}/cache/%2s/%2s/%s"}}},
        {{"-v", "-B", "cache/" + cached + CHR1_CHECKSUM.substr(4), "m.cram"},
         "names the reference file \"{D}/cache/" + cached + CHR1_CHECKSUM.substr(4) + "\" of the input",
         {{"REF_PATH", std::nullopt}, {"REF_CACHE", "{D}/cache/%2s/%2s/%s"}}},
        {{"-v", "-B", "new-cache/" + cached + CHR1_CHECKSUM.substr(4), "m.cram"},
         "names the reference file \"{D}/new-cache/" + cached + CHR1_CHECKSUM.substr(4) + "\" of the input",
         {{"REF_PATH", "{D}/refs/%s"}, {"REF_CACHE", "{D}/new-cache/%2s/%2s/%s"}}},
        // templates htslib cannot fill in without running past its memory
        {{"m.cram"}, unsafe + "the REF_PATH entry \"/no/such/folder/%123s\"", ref_path("/no/such/folder/%123s")},
        {{"m.cram"}, unsafe + "the REF_PATH entry \"{D}/refs/%-2s\"", ref_path("{D}/refs/%-2s")},
        {{"m.cram"}, unsafe + "REF_PATH \"https://example.org\"", ref_path("https://example.org")},
        {{"m.cram"}, unsafe + "REF_CACHE \"{D}/cache/%\"", {{"REF_PATH", "{D}/refs"}, {"REF_CACHE", "{D}/cache/%"}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-g", "genes.gtf", "-o", "s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        test::ProcessOptions options;
        for (const auto& [name, value] : c.environment) {
            options.environment[name] = value ? std::optional(in_folder(*value, dir)) : std::nullopt;
        }
        expect_refused_untouched(dir, args, in_folder(c.message, dir), options);
    }
}

// A loop device that reads a file, detached at the end.
class LoopDevice {
public:
    explicit LoopDevice(const fs::path& file) {
        const auto attached = test::run_process({"losetup", "--find", "--show", file.native()});
        if (attached.status == 0 && !attached.out.empty()) device_ = attached.out.substr(0, attached.out.find('\n'));
        why_not_ = attached.err;
    }
    ~LoopDevice() {
        if (!device_.empty()) (void)test::run_process({"losetup", "--detach", device_});
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    [[nodiscard]] const std::string& device() const { return device_; }
    [[nodiscard]] const std::string& why_not() const { return why_not_; }

private:
    std::string device_;
    std::string why_not_;
};

TEST(OpenedInputs, ADeviceThatIsAnInputIsNeverAnOutput) {
    if (::geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs the superuser";
    UserFolder user;
    const fs::path& dir = user.dir.path();
    const LoopDevice loop(dir / "reads.bam");
    if (loop.device().empty()) GTEST_SKIP() << "no loop device on this machine: " << loop.why_not();
    const std::string before = test::read_file(loop.device());
    ASSERT_FALSE(before.empty());
    struct Case {
        std::vector<std::string> args;  // after "-g genes.gtf -o s -v"
        std::string message;
        bool reads_standard_input;  // the device
    };
    const Case cases[] = {
        {{"-B", loop.device(), loop.device()},
         "The per-breakpoint file \"" + loop.device() + "\" (-B/--breakpoints) names the input \"" + loop.device() +
             "\"" + REFUSAL,
         false},
        {{"-B", loop.device(), "-"}, "names the input \"-\" (standard input)" + REFUSAL, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"discover", "-g", "genes.gtf", "-o", "s", "-v"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        test::ProcessOptions options;
        if (c.reads_standard_input) options.input_file = loop.device();
        const auto result = test::tessaly(dir, args, options);
        EXPECT_EQ(result.status, 101) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(test::read_file(loop.device()), before);
    }
}

}  // namespace
}  // namespace tessaly::bam_scanner
