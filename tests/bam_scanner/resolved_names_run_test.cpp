// A run compares every name as the file it leads to, before it touches
// anything: a missing input leaves every file as it was; an input is found
// whatever its name looks like (a URL, standard input, a FIFO); outputs that
// meet through links or lock names are refused; and runs that reach one file
// through other names exclude each other.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/refused_run.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"
#include "support/user_folder.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;

using test::as_a_user;
using test::expect_refused_untouched;
using test::snapshot;
using test::UserFolder;

// Standard input that is no file the run could name by a path of its own:
// the descriptor the program reads, and the one where anything it wrote into
// that channel would show, with what the test itself left there.
struct InputChannel {
    int program_end = -1;
    int echo_end = -1;
    std::string left_there;

    InputChannel() = default;
    InputChannel(const InputChannel&) = delete;
    InputChannel& operator=(const InputChannel&) = delete;
    ~InputChannel() {
        if (echo_end != program_end && echo_end >= 0) ::close(echo_end);
        if (program_end >= 0) ::close(program_end);
    }
};

// A pipe, a FIFO of `folder` or a socket, holding `input` with its writing side shut.
void open_channel(InputChannel& channel, const std::string& kind, const fs::path& folder, const std::string& input) {
    int write_end = -1;
    if (kind == "pipe") {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        channel.program_end = ends[0];
        write_end = ends[1];
    } else if (kind == "FIFO") {
        const fs::path fifo = folder / "input.fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        channel.program_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(channel.program_end, 0);
        write_end = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(write_end, 0);
        ASSERT_EQ(::fcntl(channel.program_end, F_SETFL, 0), 0);
    } else {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        channel.program_end = ends[0];
        channel.echo_end = ends[1];
        ASSERT_EQ(::write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ASSERT_EQ(::shutdown(ends[1], SHUT_WR), 0);
        return;
    }
    ASSERT_EQ(::write(write_end, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(write_end);
    channel.echo_end = channel.program_end;
    channel.left_there = input;
}

// All that can be read from `fd` now, without waiting.
std::string read_what_is_there(int fd) {
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(ResolvedNames, AMissingOrUnreadableInputIsFoundBeforeAnyFileIsTouched) {
    UserFolder user;
    const fs::path& dir = user.dir.path();
    const auto earlier = as_a_user(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "s", "reads.bam"});
    ASSERT_EQ(earlier.status, 0) << earlier.err;
    user.dir.write_file("list.fofn", "reads.bam\nnosuch.bam\n");  // entries relative to the working folder
    fs::copy_file(dir / "reads.bam", dir / "locked.bam");
    fs::permissions(dir / "locked.bam", fs::perms::none);
    fs::copy_file(dir / "genes.gtf", dir / "locked.gtf");
    fs::permissions(dir / "locked.gtf", fs::perms::none);
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "genes.bin");
    fs::create_symlink("/proc/self/fd/0", dir / "fd0.gtf");
    const std::string absent = "file://" + (dir / "nosuch.bam").native();
    const std::string folder = "Failed to load annotation: Os { code: 21, message: \"open: Is a directory\" }\n";

    struct Case {
        std::vector<std::string> args;  // after "-v -o s"
        std::string message;
        bool needs_a_user;                  // the superuser may read any file
        bool reads_standard_input = false;  // a pipe holding one read
    };
    const Case cases[] = {
        {{"nosuch.bam"}, "failed to open path nosuch.bam (\"Error: file not found: nosuch.bam\")\n", false},
        {{"list.fofn"}, "failed to open path nosuch.bam (\"Error: file not found: nosuch.bam\")\n", false},
        {{"-b", "nosuch.bam", "reads.bam"}, "failed to open path nosuch.bam", false},
        {{absent},
         "failed to open path " + absent + " (\"Error: unable to open SAM/BAM/CRAM file at " + absent +
             ": No such file or directory\")\n",
         false},
        {{"locked.bam"},
         "failed to open path locked.bam (\"Error: unable to open SAM/BAM/CRAM file at locked.bam: Permission "
         "denied\")\n",
         true},
        {{"-g", "locked.gtf", "reads.bam"},
         "Failed to load annotation: Os { code: 13, message: \"open: Permission denied\" }\n",
         true},
        // an annotation that is a folder, named as a GTF or as a cache
        {{"-g", "sub", "reads.bam"}, folder, false},
        {{"-g", "genes.bin", "reads.bam"}, folder, false},
        // standard input read by the annotation and an alignment input
        {{"-g", "/dev/stdin", "-"},
         "The annotation \"/dev/stdin\" (-g/--gtf) names standard input, which the input \"-\" reads too: a run "
         "reads standard input once\n",
         false,
         true},
        {{"-g", "fd0.gtf", "/dev/stdin"},
         "The annotation \"fd0.gtf\" (-g/--gtf) names standard input, which the input \"/dev/stdin\" reads too",
         false,
         true},
    };
    for (const Case& c : cases) {
        if (c.needs_a_user && ::geteuid() == 0 && !test::can_run_as_nobody()) continue;
        std::vector<std::string> args = {"-v", "-o", "s"};
        if (c.args.front() != "-g") args.insert(args.end(), {"-g", "genes.gtf"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        test::ProcessOptions options;
        InputChannel channel;
        if (c.reads_standard_input) {
            ASSERT_NO_FATAL_FAILURE(open_channel(channel, "pipe", dir, test::ONE_FUSION_SAM));
            test::hand_to_the_user(channel.program_end);
            options.input_descriptor = channel.program_end;
        }
        expect_refused_untouched(dir, args, c.message, options);
    }
}

TEST(ResolvedNames, AnAnnotationOnAPipeOrAFifoIsReadByTheRunAlone) {
    // The start-up checks only look at the annotation's name: a FIFO opened
    // and closed there would lose its writer, and the run would wait for ever.
    const std::string commands[] = {
        "exec \"$0\" discover -v -g <(cat genes.gtf) -o s reads.bam",
        "mkfifo g.fifo; cat genes.gtf >g.fifo & exec \"$0\" discover -v -g g.fifo -o s reads.bam",
        // standard input that no alignment input reads
        "cat genes.gtf | exec \"$0\" discover -v -g /dev/stdin -o s reads.bam",
    };
    for (const std::string& command : commands) {
        UserFolder user;
        test::ProcessOptions options;
        options.working_directory = user.dir.path();
        const auto result = test::run_process({"bash", "-c", command, TESSALY_BINARY}, options);
        EXPECT_EQ(result.status, 0) << command << "\n" << result.err;
        EXPECT_NE(result.err.find("Total reads:\t229\n"), std::string::npos) << command << "\n" << result.err;
    }
}

TEST(ResolvedNames, AnInputIsFoundWhateverItsNameLooksLike) {
    struct Case {
        std::vector<std::string> args;  // after "-o s"
        std::string message;
        std::string standard_input;  // a file of the folder, when the run reads one
    };
    const std::string refusal = ": an output must never be an input";
    const Case cases[] = {
        // names that parse as URLs, yet are local files
        {{"-v", "-B", "run:1.bam", "run:1.bam"},
         "The per-breakpoint file \"run:1.bam\" (-B/--breakpoints) names the input \"run:1.bam\"" + refusal,
         ""},
        {{"-v", "-B", "s:x.bam", "s:x.bam"}, "names the input \"s:x.bam\"" + refusal, ""},
        {{"-v", "-B", "http:x", "http:x"}, "names the input \"http:x\"" + refusal, ""},
        {{"-n", "-u", "C:x", "C:x"}, "names the input \"C:x\"" + refusal, ""},
        {{"-v", "-B", "reads.bam", "file://DIR/reads.bam"}, "names the input \"file://DIR/reads.bam\"" + refusal, ""},
        // standard input, a file of the folder
        {{"-"},
         "The events file \"s.breakpoints.groups.bed\" (-B/--breakpoints) names the input \"-\" (standard input)" +
             refusal,
         "s.breakpoints.groups.bed"},
        {{"/dev/stdin"}, "names the input \"/dev/stdin\" (standard input)" + refusal, "s.breakpoints.groups.bed"},
        // a FIFO would hold the run up for ever
        {{"-v", "s.transcripts"},
         "The transcripts file \"s.transcripts\" (-o/--output-prefix) names the input \"s.transcripts\"" + refusal,
         ""},
    };
    for (const Case& c : cases) {
        UserFolder user;
        const fs::path& dir = user.dir.path();
        for (const std::string name : {"run:1.bam", "s:x.bam", "http:x", "C:x", "s.breakpoints.groups.bed"}) {
            fs::copy_file(dir / "reads.bam", dir / name);
        }
        ASSERT_EQ(::mkfifo((dir / "s.transcripts").c_str(), 0666), 0);
        std::vector<std::string> args = {"-g", "genes.gtf", "-o", "s"};
        for (std::string arg : c.args) {
            if (const auto at = arg.find("DIR"); at != std::string::npos) arg.replace(at, 3, dir.native());
            args.push_back(arg);
        }
        std::string message = c.message;
        if (const auto at = message.find("DIR"); at != std::string::npos) message.replace(at, 3, dir.native());
        test::ProcessOptions options;
        if (!c.standard_input.empty()) options.input_file = dir / c.standard_input;
        expect_refused_untouched(dir, args, message, options);
    }
}

TEST(ResolvedNames, AnOutputIsNeverTheStandardInputThatIsAPipeFifoOrSocket) {
    struct Case {
        std::string breakpoints;  // -B
        std::string input;
    };
    // -B through links in the test's folder, so that a run that took them
    // would make the files named after them there, not in /dev
    const Case cases[] = {{"stdin.bed", "-"}, {"fd0.bed", "-"}, {"fd0.bed", "/dev/stdin"}};
    for (const std::string kind : {"pipe", "FIFO", "socket"}) {
        for (const Case& c : cases) {
            const std::string what = kind + ": -B " + c.breakpoints + " " + c.input;
            UserFolder user;
            const fs::path& dir = user.dir.path();
            fs::create_symlink("/dev/stdin", dir / "stdin.bed");
            fs::create_symlink("/proc/self/fd/0", dir / "fd0.bed");
            InputChannel channel;
            ASSERT_NO_FATAL_FAILURE(open_channel(channel, kind, dir, test::ONE_FUSION_SAM));
            const auto before = snapshot(dir);
            test::ProcessOptions options;
            options.input_descriptor = channel.program_end;
            const auto result = test::tessaly(
                dir, {"discover", "-v", "-g", "genes.gtf", "-o", "t", "-B", c.breakpoints, c.input}, options);
            EXPECT_EQ(result.status, 101) << what << "\n" << result.err;
            EXPECT_NE(result.err.find("The per-breakpoint file \"" + c.breakpoints +
                                      "\" (-B/--breakpoints) names the input \"" + c.input +
                                      "\" (standard input): an output must never be an input"),
                      std::string::npos)
                << what << "\n"
                << result.err;
            EXPECT_TRUE(snapshot(dir) == before) << what;
            // at most a part of the input was read; nothing was written after it
            EXPECT_TRUE(channel.left_there.ends_with(read_what_is_there(channel.echo_end))) << what;
        }
    }
}

TEST(ResolvedNames, ANameThatIsALocalFileIsReadAsThatFile) {
    UserFolder user;
    const fs::path& dir = user.dir.path();
    fs::copy_file(dir / "reads.bam", dir / "C:data.bam");
    fs::copy_file(dir / "reads.bam", dir / "Tumor:1.bam");
    // beside it, a file of one read whose name differs only in case
    user.dir.write_file("c:data.bam", test::ONE_FUSION_SAM);
    struct Case {
        std::string input;
        std::string expected;  // a line of the log
    };
    const Case cases[] = {
        {"C:data.bam", "Total reads:\t229\n"},
        {"c:data.bam", "Total reads:\t1\n"},
        {"Tumor:1.bam", "Total reads:\t229\n"},
        // no such file: read as the URL it parses as, which htslib cannot open
        {"Tumor:2.bam", "unable to open SAM/BAM/CRAM file at tumor:2.bam"},
    };
    for (const Case& c : cases) {
        const auto result = as_a_user(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "t", c.input});
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << c.input << "\n" << result.err;
        EXPECT_EQ(result.status, c.expected.starts_with("Total") ? 0 : 101) << c.input;
    }
}

TEST(ResolvedNames, OutputsThatMeetThroughLinksOrLockNamesAreRefused) {
    struct Case {
        std::vector<std::string> args;  // after "-o s"
        std::vector<std::pair<std::string, std::string>> links;
        std::string message;
    };
    const Case cases[] = {
        {{"-v", "-B", "s.transcripts.lock"},
         {},
         "The per-breakpoint file \"s.transcripts.lock\" (-B/--breakpoints) is the lock file of the transcripts "
         "file \"s.transcripts\" (-o/--output-prefix); give it another name"},
        // a name the run only removes at this level
        {{"-B", "s.other.transcripts.lock"}, {}, "is the lock file of the failing-transcripts file"},
        {{"-v"},
         {{"s.transcripts", "s.breakpoints.bed"}},  // dangling: nothing at the target yet
         "The transcripts file \"s.transcripts\" (-o/--output-prefix) and the per-breakpoint file "
         "\"s.breakpoints.bed\" (-B/--breakpoints) name one file; give each output a name of its own"},
        // each hop from its own link's folder: the second leads to sub/t.bed
        {{"-v", "-B", "sub/t.bed"},
         {{"s.transcripts", "sub/onward"}, {"sub/onward", "t.bed"}},
         "The transcripts file \"s.transcripts\" (-o/--output-prefix) and the per-breakpoint file \"sub/t.bed\" "
         "(-B/--breakpoints) name one file"},
        {{"-n", "-B", "x.bed", "-u", "y.bed"},
         {{"x.bed", "chain"}, {"chain", "sub/../y.bed"}},
         "The unannotated-segments file \"y.bed\" (-u/--unannotated_bed) and the per-breakpoint file \"x.bed\""},
        // the file would be made where the link leads: no folder there
        {{"-v"},
         {{"s.transcripts", "nosuch/s.transcripts"}},
         "Failed to open transcript_writer output to \"s.transcripts\": No such file or directory"},
    };
    for (const Case& c : cases) {
        UserFolder user;
        fs::create_directory(user.dir / "sub");
        for (const auto& [link, target] : c.links) fs::create_symlink(target, user.dir / link);
        std::vector<std::string> args = {"-g", "genes.gtf", "-o", "s"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("reads.bam");
        expect_refused_untouched(user.dir.path(), args, c.message);
    }
}

TEST(ResolvedNames, RunsThatReachOneFileThroughOtherNamesExcludeEachOther) {
    UserFolder user;
    const fs::path& dir = user.dir.path();
    for (const std::string folder : {"a", "b"}) {
        fs::create_directory(dir / folder);
        fs::create_symlink("../shared.transcripts", dir / folder / "s.transcripts");
    }
    {
        test::WaitingRun first(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "a/s", "-"}, test::ONE_FUSION_SAM);
        ASSERT_TRUE(test::appears(dir / "shared.transcripts.lock"));
        const auto second = test::tessaly(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "b/s", "reads.bam"});
        EXPECT_EQ(second.status, 101) << second.err;
        EXPECT_NE(second.err.find("Another run (process " + std::to_string(first.pid()) +
                                  ") is using the output name \"b/s.transcripts\""),
                  std::string::npos)
            << second.err;
        EXPECT_EQ(first.finish(""), 0);
    }
    EXPECT_FALSE(fs::exists(dir / "shared.transcripts.lock"));

    // A run whose output is another run's lock file takes neither that file
    // nor the other run's names.
    test::WaitingRun first(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "s", "-"}, test::ONE_FUSION_SAM);
    ASSERT_TRUE(test::appears(dir / "s.breakpoints.groups.bed.lock"));
    const std::string held = "Another run (process " + std::to_string(first.pid()) + ") is using the output name ";
    const auto second =
        test::tessaly(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "t", "-B", "s.transcripts.lock", "reads.bam"});
    EXPECT_EQ(second.status, 101) << second.err;
    EXPECT_NE(second.err.find(held + "\"s.transcripts.lock\""), std::string::npos) << second.err;
    EXPECT_TRUE(fs::exists(dir / "s.transcripts.lock"));
    const auto third = test::tessaly(dir, {"discover", "-v", "-g", "genes.gtf", "-o", "s", "reads.bam"});
    EXPECT_EQ(third.status, 101) << third.err;
    EXPECT_NE(third.err.find(held + "\"s.transcripts\""), std::string::npos) << third.err;
    EXPECT_EQ(first.finish(""), 0);
    EXPECT_NE(user.dir.read_file("s.transcripts").find("fus_ccs"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::bam_scanner
