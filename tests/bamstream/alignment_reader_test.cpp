#include "bamstream/alignment_reader.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

// htslib (1.16) loses a 32-byte job of its threaded BGZF reader when a block
// fails to inflate (flipped.bam): a leak in the library, not in the reader.
extern "C" const char* __lsan_default_suppressions() { return "leak:libhts.so\n"; }

namespace tessaly::bamstream {
namespace {

const std::string DATA = TESSALY_TEST_DATA "/bam/";

struct Outcome {
    std::string error;  // empty when opened
    int records = 0;
    int read_errors = 0;
    bool truncated = false;
};

// Every record of `name`, read with `threads` decompression threads (none: 0).
Outcome read_all(const std::string& name, int threads = 0) {
    auto opened = AlignmentReader::open(name);
    if (auto* error = std::get_if<std::string>(&opened)) return {*error};
    auto& reader = std::get<AlignmentReader>(opened);
    if (threads > 0) {
        if (auto error = reader.set_threads(threads)) return {*error};
    }
    Outcome outcome;
    auto record = make_record();
    for (;;) {
        const auto status = reader.read(record.get());
        if (status == ReadStatus::End) break;
        if (status == ReadStatus::Record)
            ++outcome.records;
        else
            ++outcome.read_errors;
    }
    const InputDamage damage = reader.damage();
    EXPECT_EQ(damage.unreadable_records, outcome.read_errors) << name;
    outcome.truncated = damage.truncated;
    return outcome;
}

TEST(AlignmentReader, OpensAlignmentsAndRefusesEverythingElse) {
    struct Case {
        std::string name;
        Outcome expected;
    };
    const Case cases[] = {
        {DATA + "small.sam", {"", 4, 0}},
        {DATA + "small.sam.gz", {"", 4, 0}},
        {DATA + "small.bam", {"", 4, 0}},
        {DATA + "small.cram", {"", 4, 0}},  // reference embedded: no lookup
        {"file://" + DATA + "small.bam", {"", 4, 0}},
        {"FILE://" + DATA + "./small.bam", {"", 4, 0}},
        {DATA + "header_only.sam", {"", 0, 0}},
        // records before the damage, then one read error and the end
        {DATA + "truncated.bam", {"", 3663, 1, true}},
        {DATA + "truncated.cram", {"", 2500, 1, true}},
        // a gzip stream fails at the cut again and again: one error ends it
        {DATA + "truncated.sam.gz", {"", 762, 1, true}},
        // every record is there, but not the end-of-file marker
        {DATA + "no_eof.bam", {"", 4, 0, true}},
        {DATA + "no_eof.cram", {"", 4, 0, true}},
        // a container header in the middle fails its checksum: the container
        // before it is read (with threads too, which htslib would end there
        // without a word)
        {DATA + "bad_container.cram", {"", 500, 1, true}},
        // the records of a damaged BGZF block are lost, the later ones read
        {DATA + "flipped.bam", {"", 5473, 1}},
        // a record with a name length of 0: the data after it no longer
        // reads as records
        {DATA + "bad_name.bam", {"", 1, 2}},
        // a header that claims a reference more than it holds takes the
        // first record for it
        {DATA + "extra_ref.bam", {"", 0, 17}},
        // a bad SAM line is skipped and reading goes on
        {DATA + "bad_line.sam", {"", 2, 1}},
        {DATA + "truncated_line.sam", {"", 3, 1}},
        {DATA + "missing.bam", {"file not found: " + DATA + "missing.bam"}},
        {DATA, {"unable to open SAM/BAM/CRAM file at " + DATA + ": Is a directory"}},
        {DATA + "not_alignments.fa", {"unable to open SAM/BAM/CRAM file at " + DATA + "not_alignments.fa"}},
        {DATA + "empty.bam", {"unable to open SAM/BAM/CRAM file at " + DATA + "empty.bam"}},
        {DATA + "ref.fa.fai", {"unable to open SAM/BAM/CRAM file at " + DATA + "ref.fa.fai"}},
        // a URL is handed over as normalised, without an existence check
        {"FILE:///no/such/dir/../x.bam",
         {"unable to open SAM/BAM/CRAM file at file:///no/such/x.bam: No such file or directory"}},
    };
    for (const int threads : {0, 3}) {
        for (const auto& c : cases) {
            const auto got = read_all(c.name, threads);
            EXPECT_EQ(got.error, c.expected.error) << c.name << " threads " << threads;
            EXPECT_EQ(got.records, c.expected.records) << c.name << " threads " << threads;
            EXPECT_EQ(got.read_errors, c.expected.read_errors) << c.name << " threads " << threads;
            EXPECT_EQ(got.truncated, c.expected.truncated) << c.name << " threads " << threads;
        }
    }
}

TEST(AlignmentReader, DashAndDevStdinReadStandardInput) {
    for (const std::string name : {"-", "/dev/stdin"}) {
        const int saved = ::dup(0);
        const int file = ::open((DATA + "small.bam").c_str(), O_RDONLY);
        ASSERT_GE(file, 0);
        ::dup2(file, 0);
        ::close(file);
        const auto got = read_all(name);
        ::dup2(saved, 0);
        ::close(saved);
        EXPECT_EQ(got.error, "") << name;
        EXPECT_EQ(got.records, 4) << name;
    }
}

TEST(AlignmentReader, ThreadedCramReadingChecksTheRecordCountOfItsContainers) {
    // A container announces a record more than it holds: only decoding on
    // threads, which may end early without a word, checks the count.
    const auto read = [](int threads) {
        auto opened = AlignmentReader::open(DATA + "extra_record.cram");
        auto& reader = std::get<AlignmentReader>(opened);
        EXPECT_EQ(reader.set_threads(threads), std::nullopt);
        auto record = make_record();
        int records = 0;
        while (reader.read(record.get()) == ReadStatus::Record) ++records;
        EXPECT_EQ(records, 6000);
        return reader.damage();
    };
    EXPECT_EQ(read(3), (InputDamage{1, true}));
    EXPECT_EQ(read(0), (InputDamage{0, false}));
}

TEST(AlignmentReader, NamesTheSystemsReasonWhenTheOpenFails) {
    // Every file descriptor the process may have is taken: the open fails
    // for a reason the user can act on.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
    const auto got = read_all(DATA + "small.bam");
    for (const int fd : taken) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(got.error, "unable to open SAM/BAM/CRAM file at " + DATA + "small.bam: Too many open files");
}

// What is read is what was opened and identified: a file renamed over the
// name afterwards is not read, on htslib's reading thread or on threads of
// the reader's own (BAM) or htslib's (CRAM).
TEST(AlignmentReader, ReadsTheFileItOpenedWhateverComesToItsNameLater) {
    struct Case {
        std::string input;
        int records;
    };
    const Case cases[] = {{"small.bam", 4}, {"small.cram", 4}, {"small.sam", 4}};
    for (const Case& c : cases) {
        for (const int threads : {0, 4}) {
            test::TempDir dir;
            const std::filesystem::path name = dir / ("x" + std::filesystem::path(c.input).extension().native());
            std::filesystem::copy_file(DATA + c.input, name);
            struct stat opened_file {};
            ASSERT_EQ(::stat(name.c_str(), &opened_file), 0);
            auto opened = AlignmentReader::open(name);
            ASSERT_TRUE(std::holds_alternative<AlignmentReader>(opened)) << std::get<std::string>(opened);
            auto& reader = std::get<AlignmentReader>(opened);
            std::filesystem::copy_file(DATA + "truncated.bam", dir / "other");
            std::filesystem::rename(dir / "other", name);
            ASSERT_TRUE(reader.identity());
            EXPECT_EQ(reader.identity()->inode, opened_file.st_ino) << c.input;
            if (threads > 0) ASSERT_EQ(reader.set_threads(threads), std::nullopt);
            auto record = make_record();
            int records = 0;
            for (ReadStatus status; (status = reader.read(record.get())) != ReadStatus::End;) {
                ASSERT_EQ(status, ReadStatus::Record) << c.input << " at " << threads << " threads";
                ++records;
            }
            EXPECT_EQ(records, c.records) << c.input << " at " << threads << " threads";
            EXPECT_FALSE(reader.damage().any()) << c.input;
        }
    }
}

TEST(AlignmentReader, TruncatedBamKeepsEveryRecordBeforeTheDamageWithThreads) {
    auto opened = AlignmentReader::open(DATA + "truncated.bam");
    auto& reader = std::get<AlignmentReader>(opened);
    EXPECT_EQ(reader.set_threads(4), std::nullopt);
    auto record = make_record();
    int records = 0, errors = 0;
    for (ReadStatus status; (status = reader.read(record.get())) != ReadStatus::End;) {
        (status == ReadStatus::Record ? records : errors) += 1;
    }
    EXPECT_EQ(records, 3663);
    EXPECT_EQ(errors, 1);
}

TEST(AlignmentReader, GivesHeaderTextAndTakesThreads) {
    auto opened = AlignmentReader::open(DATA + "small.bam");
    auto& reader = std::get<AlignmentReader>(opened);
    EXPECT_EQ(reader.set_threads(2), std::nullopt);
    EXPECT_TRUE(reader.header_text().starts_with("@HD\tVN:1.6"));
    auto record = make_record();
    EXPECT_EQ(reader.read(record.get()), ReadStatus::Record);
    EXPECT_STREQ(bam_get_qname(record.get()), "m1/ccs");
}

}  // namespace
}  // namespace tessaly::bamstream
