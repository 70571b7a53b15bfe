// Runs of `discover` and `gff-cache` never lose a file that is not their
// own: an output name that names an input or another output is refused, one
// name is written by one run at a time, and whatever ends a run (a stop, a
// signal, a killed earlier run) leaves no temporary or lock file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folder.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;

using test::appears;
using test::as_nobody;
using test::EXAMPLE_BAM;
using test::EXAMPLE_GTF;
using test::ONE_FUSION_SAM;
using test::tessaly;
using test::UserFolder;
using test::WaitingRun;

TEST(OutputNames, AnOutputThatNamesAnInputIsRefusedBeforeAnythingIsTouched) {
    struct Case {
        std::vector<std::string> args;  // after "discover -g genes.gtf -o s"
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        // -B typed for the deprecated -b: no input at all, found before anything is removed
        {{"-B", "reads.bam"}, 74, "No input bam files were found."},
        {{"-v", "-B", "genes.gtf", "reads.bam"},
         101,
         "The per-breakpoint file \"genes.gtf\" (-B/--breakpoints) names the annotation \"genes.gtf\" "
         "(-g/--gtf): an output must never be an input; give it another name"},
        {{"-n", "-u", "reads.bam", "reads.bam"},
         101,
         "The unannotated-segments file \"reads.bam\" (-u/--unannotated_bed) names the input \"reads.bam\""},
        // a name the run writes only at another level, removed if the run fails
        {{"-u", "genes.gtf", "other.bam"},
         101,
         "The unannotated-segments file \"genes.gtf\" (-u/--unannotated_bed) names the annotation"},
        {{"-v", "-B", "./sub/../reads.bam", "reads.bam"}, 101, "names the input \"reads.bam\""},
        {{"-v", "-B", "reads.bam", "list.fofn"}, 101, "names the input \"reads.bam\""},
        {{"-v", "-B", "list.fofn", "list.fofn"}, 101, "names the list of inputs \"list.fofn\""},
        {{"-v", "s.transcripts"}, 101, "The transcripts file \"s.transcripts\" (-o/--output-prefix) names the input"},
        // outputs that are links to an input
        {{"-v", "reads.bam"},
         101,
         "The per-breakpoint file \"s.breakpoints.bed\" (-B/--breakpoints) names the input \"reads.bam\""},
        {{"-v", "hard.bam"},
         101,
         "The failing-transcripts file \"s.other.transcripts\" (-o/--output-prefix) names the input \"hard.bam\""},
    };
    for (const Case& c : cases) {
        UserFolder user;
        const fs::path& dir = user.dir.path();
        fs::create_directory(dir / "sub");
        user.dir.write_file("list.fofn", "reads.bam\n");
        fs::copy_file(dir / "reads.bam", dir / "s.transcripts");
        fs::create_symlink("reads.bam", dir / "s.breakpoints.bed");  // an output that is a link to an input
        fs::copy_file(dir / "reads.bam", dir / "hard.bam");
        fs::copy_file(dir / "reads.bam", dir / "other.bam");
        fs::create_hard_link(dir / "hard.bam", dir / "s.other.transcripts");
        const std::vector<std::string> before = user.dir.entries();
        std::vector<std::string> args = {"discover", "-g", "genes.gtf", "-o", "s", "--failing-transcripts"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = tessaly(dir, args);
        EXPECT_EQ(result.status, c.status) << c.message << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(user.inputs_intact()) << c.message;
        EXPECT_EQ(user.dir.entries(), before) << c.message;
        EXPECT_TRUE(test::read_file(dir / "s.transcripts") == test::read_file(EXAMPLE_BAM)) << c.message;
        EXPECT_TRUE(test::read_file(dir / "hard.bam") == test::read_file(EXAMPLE_BAM)) << c.message;
    }
}

TEST(OutputNames, TwoOutputsOfOneRunNeverShareAName) {
    struct Case {
        std::vector<std::string> args;
        std::string message;  // "" when the run succeeds
    };
    const std::vector<Case> cases = {
        {{"-v", "-n", "-B", "s.transcripts"},
         "The transcripts file \"s.transcripts\" (-o/--output-prefix) and the per-breakpoint file "
         "\"s.transcripts\" (-B/--breakpoints) name one file; give each output a name of its own"},
        {{"-v", "-B", "x.bed", "-u", "./x.bed"}, "and the unannotated-segments file \"./x.bed\""},
        {{"-n", "-u", "s.breakpoints.groups.bed"},
         "The unannotated-segments file \"s.breakpoints.groups.bed\" (-u/--unannotated_bed) and the events file"},
        {{"-v", "-B", "s.clusters.bed", "-u", "sXbed"},  // the clusters file named after -u
         "The per-breakpoint file \"s.clusters.bed\" (-B/--breakpoints) and the clusters file \"s.clusters.bed\""},
        // writing two outputs to a device harms nothing (links in the folder,
        // so that the files named after them stay out of /dev)
        {{"-v", "-n", "-B", "null1.bed", "-u", "null2.bed"}, ""},
    };
    for (const Case& c : cases) {
        UserFolder user;
        fs::create_symlink("/dev/null", user.dir / "null1.bed");
        fs::create_symlink("/dev/null", user.dir / "null2.bed");
        const std::vector<std::string> before = user.dir.entries();
        std::vector<std::string> args = {"discover", "-g", "genes.gtf", "-o", "s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("reads.bam");
        const auto result = tessaly(user.dir.path(), args);
        if (c.message.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            continue;
        }
        EXPECT_EQ(result.status, 101) << c.message << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(user.dir.entries(), before) << c.message;
    }
}

TEST(OutputNames, OneRunAtATimeWritesANameAndAKilledRunBlocksNone) {
    UserFolder user;
    const fs::path& dir = user.dir.path();
    WaitingRun first(dir, {"discover", "-g", "genes.gtf", "-o", "s", "-"}, ONE_FUSION_SAM);
    ASSERT_TRUE(appears(dir / "s.breakpoints.groups.bed.lock"));

    const auto second = tessaly(dir, {"discover", "-g", "genes.gtf", "-o", "s", "reads.bam"});
    EXPECT_EQ(second.status, 101) << second.err;
    EXPECT_NE(second.err.find("Another run (process " + std::to_string(first.pid()) +
                              ") is using the output name \"s.breakpoints.groups.bed\"; wait for it to end, or "
                              "give this run other output names"),
              std::string::npos)
        << second.err;
    // another prefix in the same folder goes on
    const auto other = tessaly(dir, {"discover", "-g", "genes.gtf", "-o", "t", "reads.bam"});
    EXPECT_EQ(other.status, 0) << other.err;

    EXPECT_EQ(first.finish(""), 0);
    const std::string events = user.dir.read_file("s.breakpoints.groups.bed");
    EXPECT_EQ(events.find("\tBP"), std::string::npos) << "the second run's events in the first's file";
    EXPECT_EQ(user.dir.entries(), (std::vector<std::string>{"genes.gtf", "reads.bam", "s.breakpoints.groups.bed",
                                                            "t.breakpoints.groups.bed"}));

    // What a killed run left: its lock file and its temporary events file.
    user.dir.write_file("s.breakpoints.groups.bed.lock");
    user.dir.write_file("s.breakpoints.groups.bed.tmp-4242", "cut short");
    // an input that bears a temporary file's name is no temporary file
    fs::copy_file(dir / "reads.bam", dir / "s.breakpoints.groups.bed.tmp-5");
    const auto after_kill = tessaly(dir, {"discover", "-g", "genes.gtf", "-o", "s", "s.breakpoints.groups.bed.tmp-5"});
    EXPECT_EQ(after_kill.status, 0) << after_kill.err;
    EXPECT_EQ(user.dir.entries(),
              (std::vector<std::string>{"genes.gtf", "reads.bam", "s.breakpoints.groups.bed",
                                        "s.breakpoints.groups.bed.tmp-5", "t.breakpoints.groups.bed"}));
}

TEST(OutputNames, OneGffCacheRunAtATimeWritesACache) {
    test::TempDir dir;
    const std::string gtf = test::read_file(EXAMPLE_GTF);
    WaitingRun first(dir.path(), {"gff-cache", "-g", "/dev/stdin", "-b", "genes.bin"}, gtf.substr(0, 100));
    ASSERT_TRUE(appears(dir / "genes.bin.lock"));
    const auto second = tessaly(dir.path(), {"gff-cache", "-g", EXAMPLE_GTF, "-b", "genes.bin"});
    EXPECT_EQ(second.status, 101) << second.err;
    EXPECT_NE(second.err.find("Another run (process " + std::to_string(first.pid()) + ")"), std::string::npos)
        << second.err;
    EXPECT_EQ(first.finish(gtf.substr(100)), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"genes.bin"});
    // once it is there, the refusal to overwrite it
    const auto third = tessaly(dir.path(), {"gff-cache", "-g", EXAMPLE_GTF, "-b", "genes.bin"});
    EXPECT_EQ(third.status, 101);
    EXPECT_NE(third.err.find("Error: cowardly refusing to overwrite binary output file."), std::string::npos);
}

// Every signal that ends a run: sent while the run reads, it removes what
// the run has not finished and the earlier files the run would have
// replaced, and lets the names go.
const int ENDING_SIGNALS[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGTERM, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

TEST(OutputNames, EveryEndingSignalLeavesNothingOfTheRun) {
    const std::vector<std::string> earlier = {"s.breakpoints.bed",   "s.breakpoints.groups.bed",
                                              "s.other.transcripts", "s.transcripts",
                                              "s.unannotated.bed",   "s.unannotated.clusters.bed"};
    for (const int signal : ENDING_SIGNALS) {
        test::TempDir dir;
        for (const auto& name : earlier) dir.write_file(name, "an earlier run's");
        test::ProcessOptions options;
        // more than htslib takes in at once (its first block), then the stream pauses
        options.input = ONE_FUSION_SAM;
        for (int i = 0; i < 3000; ++i) {
            options.input += "plain" + std::to_string(i) + "_ccs\t0\tchr1\t101\t60\t50=\t*\t0\t0\t*\t*\n";
        }
        options.signal = signal;
        options.signal_after = "Processing batch: 2,";
        options.limits = {{RLIMIT_CORE, 0}};
        const auto result = tessaly(
            dir.path(),
            {"discover", "-g", EXAMPLE_GTF, "-vv", "-n", "--failing-transcripts", "-C", "1", "-o", "s", "-"}, options);
        EXPECT_EQ(result.status, 128 + signal) << strsignal(signal) << "\n" << result.err;
        // the set-aside reads are this run's; nothing else is left
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"s.other.transcripts"}) << strsignal(signal);
        EXPECT_NE(dir.read_file("s.other.transcripts"), "an earlier run's") << strsignal(signal);
    }

    // gff-cache: its temporary cache and its lock go too (SIGPIPE: its log
    // read through `| head`)
    test::TempDir dir;
    test::ProcessOptions options;
    // a comment and a row it keeps, then the stream pauses
    const std::string gtf = test::read_file(EXAMPLE_GTF);
    options.input = gtf.substr(0, gtf.find('\n', gtf.find('\n') + 1) + 1);
    options.signal = SIGPIPE;
    options.signal_after = "Annotation file";
    const auto cache = tessaly(dir.path(), {"gff-cache", "-v", "-g", "/dev/stdin", "-b", "out.bin"}, options);
    EXPECT_EQ(cache.status, 128 + SIGPIPE) << cache.err;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST(OutputNames, WhatWouldFailAtTheEndIsRefusedAtStartUp) {
    // Names longer than their folder holds: the events file, named after -B,
    // and the lock file of a per-breakpoint file. A name the run does not
    // write at its level, whose lock name is too long, stops nothing.
    const std::string long_name(248, 'x');
    struct Case {
        std::vector<std::string> args;
        std::string message;  // "" when the run succeeds
    };
    const std::vector<Case> cases = {
        {{"-o", "s", "-B", long_name + ".bed"},
         "Failed to open path \"" + long_name + ".groups.bed\" for writing: File name too long"},
        {{"-v", "-o", long_name.substr(0, 240), "-B", "b.bed", "-u", "u.bed"},
         "Failed to lock the output name \"" + long_name.substr(0, 240) + ".transcripts\" with the lock file \"" +
             long_name.substr(0, 240) + ".transcripts.lock\": File name too long"},
        // its lock names of ".other.transcripts" and ".unannotated.bed" are too long
        {{"-o", long_name.substr(0, 235), "-B", "b.bed"}, ""},
    };
    for (const Case& c : cases) {
        UserFolder user;
        std::vector<std::string> args = {"discover", "-g", "genes.gtf"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("reads.bam");
        const auto result = tessaly(user.dir.path(), args);
        if (c.message.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(user.dir.entries(), (std::vector<std::string>{"b.groups.bed", "genes.gtf", "reads.bam"}));
            continue;
        }
        EXPECT_EQ(result.status, 101) << result.err;
        EXPECT_NE(result.err.find(c.message + "\n"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Parsed in all records"), std::string::npos) << result.err;
        EXPECT_EQ(user.dir.entries(), (std::vector<std::string>{"genes.gtf", "reads.bam"}));
    }
}

TEST(OutputNames, AnEarlierFileThisUserMayNotReplaceIsRefusedAtStartUp) {
    UserFolder user;
    const fs::path& dir = user.dir.path();
    fs::permissions(dir, fs::perms::all);
    if (::geteuid() != 0 || as_nobody(dir, {"--version"}).status != 0) {
        GTEST_SKIP() << "needs the superuser and setpriv, to run as another user";
    }
    struct Case {
        std::vector<std::string> args;
        std::string file;  // left by the superuser, not writable by nobody
    };
    const Case cases[] = {
        {{"-v"}, "s.breakpoints.bed"},
        {{"-n"}, "s.unannotated.clusters.bed"},
        {{}, "s.breakpoints.groups.bed"},
    };
    for (const Case& c : cases) {
        user.dir.write_file(c.file, "the superuser's");
        fs::permissions(dir / c.file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
        std::vector<std::string> args = {"discover", "-g", "genes.gtf", "-o", "s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("reads.bam");
        const auto result = as_nobody(dir, args);
        EXPECT_EQ(result.status, 101) << c.file << "\n" << result.err;
        EXPECT_NE(result.err.find("Failed to open path \"" + c.file + "\" for writing: Permission denied\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(user.dir.read_file(c.file), "the superuser's");
        EXPECT_EQ(user.dir.entries(), (std::vector<std::string>{"genes.gtf", "reads.bam", c.file})) << c.file;
        fs::remove(dir / c.file);
    }
}

}  // namespace
}  // namespace tessaly::bam_scanner
