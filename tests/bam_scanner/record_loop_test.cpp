/*
 * Tests read_records, which reads alignment records from a list of opened SAM, BAM or CRAM readers
 * in turn, cuts them into batches of the set size numbered from 1, hands each batch to a callback
 * and returns ReadCounts. The helper run_loop opens test data files, drives the loop with a
 * BatchRecycler and records each batch's number and read names. Its callback gives each batch back
 * to the recycler once done with it. Cases cover batches that run across inputs, damaged or
 * truncated inputs, real-cell filtering on the "rc" tag, thread use over many inputs, and the
 * stops on a bad tag or an unknown read kind.
 */
#include "bam_scanner/record_loop.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "bam_scanner/inputs.hpp"
#include "logging/logger.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

const std::string DATA = TESSALY_TEST_DATA "/bam/";

// std::get throws std::bad_variant_access when open yields anything but a reader, so a missing or
// unreadable data file fails the test at once.
std::vector<bamstream::AlignmentReader> open_all(const std::vector<std::string>& names) {
    std::vector<bamstream::AlignmentReader> readers;
    for (const auto& name : names) {
        readers.push_back(std::get<bamstream::AlignmentReader>(bamstream::AlignmentReader::open(DATA + name)));
    }
    return readers;
}

// Filled in callback order: numbers[i] and names[i] describe the same batch.
struct Loop {
    ReadCounts counts;
    std::vector<std::uint64_t> numbers;
    std::vector<std::vector<std::string>> names;  // read names per batch
};

Loop run_loop(const std::vector<std::string>& inputs, std::uint64_t batch_size, bool real_cell) {
    cli::Settings settings;
    settings.bam_fn.assign(inputs.begin(), inputs.end());
    settings.batch_size = batch_size;
    settings.real_cell_filtering = real_cell;
    auto readers = open_all(inputs);
    bamstream::BatchRecycler recycler(batch_size);
    Loop loop;
    // The batch arrives by value and is moved back into the recycler, which was built with the
    // same batch size as the settings.
    loop.counts = read_records(readers, settings, recycler, [&](bamstream::RecordBatch batch, std::uint64_t number) {
        loop.numbers.push_back(number);
        auto& names = loop.names.emplace_back();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            names.emplace_back(bam_get_qname(&batch[i]));
        }
        recycler.give_back(std::move(batch));
    });
    return loop;
}

using Names = std::vector<std::vector<std::string>>;

TEST(ReadRecords, CutsNumberedBatchesAndCounts) {
    struct Case {
        std::vector<std::string> inputs;
        std::uint64_t batch_size;
        bool real_cell;
        Names batches;
        ReadCounts counts;
    };
    // Example: small.sam with batch size 2 gives two full batches of two. With size 5 over
    // small.sam and bad_line.sam, the first batch takes all four reads of small.sam and the first
    // of bad_line.sam, so the batch crosses the input boundary.
    const Case cases[] = {
        {{"small.sam"}, 2, false, {{"m1/ccs", "read2_transcript"}, {"mol3_molecule", "cccs4/ccs/fl"}}, {4, 0, 0}},
        {{"small.bam"}, 3, false, {{"m1/ccs", "read2_transcript", "mol3_molecule"}, {"cccs4/ccs/fl"}}, {4, 0, 0}},
        {{"small.cram"}, 10, false, {{"m1/ccs", "read2_transcript", "mol3_molecule", "cccs4/ccs/fl"}}, {4, 0, 0}},
        // inputs are read in turn; batches run across them
        {{"small.sam", "bad_line.sam"},
         5,
         false,
         {{"m1/ccs", "read2_transcript", "mol3_molecule", "cccs4/ccs/fl", "m1/ccs"}, {"m3/ccs"}},
         {6, 0, 1, 1}},
        // each damaged input counts once, however many records it lost
        {{"no_eof.bam", "small.bam", "bad_name.bam"},
         10,
         false,
         {{"m1/ccs", "read2_transcript", "mol3_molecule", "cccs4/ccs/fl", "m1/ccs", "read2_transcript", "mol3_molecule",
           "cccs4/ccs/fl", "m1/ccs"}},
         {9, 0, 2, 2}},
        // "rc" 0 drops a record only under real-cell filtering
        {{"small.sam"}, 10, true, {{"m1/ccs", "mol3_molecule", "cccs4/ccs/fl"}}, {3, 1, 0}},
        // a type A value counts as its byte: the character 0 is not zero
        {{"real_cell.sam"}, 10, true, {{"b_ccs", "c_ccs", "d_ccs", "e_ccs"}}, {4, 1, 0}},
        {{"rc_float.sam"}, 10, false, {{"f_ccs"}}, {1, 0, 0}},
        {{"header_only.sam"}, 10, false, {}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto loop = run_loop(c.inputs, c.batch_size, c.real_cell);
        EXPECT_EQ(loop.names, c.batches) << c.inputs[0] << " batch size " << c.batch_size;
        std::vector<std::uint64_t> numbers;
        // Expected numbers run 1 to the batch count, so header_only.sam expects no batches and no
        // calls at all.
        for (std::size_t i = 1; i <= c.batches.size(); ++i) numbers.push_back(i);
        EXPECT_EQ(loop.numbers, numbers) << c.inputs[0];
        EXPECT_EQ(loop.counts.total_reads, c.counts.total_reads) << c.inputs[0];
        EXPECT_EQ(loop.counts.real_cell_filtered, c.counts.real_cell_filtered) << c.inputs[0];
        EXPECT_EQ(loop.counts.invalid_records, c.counts.invalid_records) << c.inputs[0];
        EXPECT_EQ(loop.counts.damaged_inputs, c.counts.damaged_inputs) << c.inputs[0];
    }
}

// On Linux each entry of /proc/self/task is one thread of this process.
std::size_t thread_count() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

TEST(ReadRecords, OnlyTheInputBeingReadHoldsDecompressionThreads) {
    // A long list of inputs must not hold a thread pool (and its read-ahead
    // buffers) per input: threads are given to an input when its turn comes
    // and end with it.
    constexpr int INPUTS = 40;
    constexpr int THREADS = 4;
    cli::Settings settings;
    settings.threads = THREADS;
    settings.batch_size = 1;
    settings.bam_fn.assign(INPUTS, DATA + "small.bam");
    const std::size_t before = thread_count();
    // `most` starts after open_inputs, so any threads opening itself starts are counted too.
    auto inputs = open_inputs(settings);
    std::size_t most = thread_count();
    std::uint64_t records = 0;
    bamstream::BatchRecycler recycler(1);
    (void)read_records(inputs.readers, settings, recycler, [&](bamstream::RecordBatch batch, std::uint64_t) {
        most = std::max(most, thread_count());
        records += batch.size();
        recycler.give_back(std::move(batch));
    });
    EXPECT_EQ(records, 4u * INPUTS);
    // The bound allows two pools of THREADS + 1 threads above the starting count: with 4 threads,
    // before + 10. A live pool for each of the 40 inputs would pass it.
    EXPECT_LE(most, before + 2 * (THREADS + 1)) << "threads before reading: " << before;
}

// With batch size 1000, the 3663 reads kept come as 1000, 1000, 1000 and 663, so there are four
// batch numbers and 663 names in the last batch.
TEST(ReadRecords, TruncatedBamKeepsTheRecordsBeforeTheDamage) {
    const auto loop = run_loop({"truncated.bam"}, 1000, false);
    EXPECT_EQ(loop.counts.total_reads, 3663);
    EXPECT_EQ(loop.counts.invalid_records, 1);
    EXPECT_EQ(loop.counts.damaged_inputs, 1);
    EXPECT_EQ(loop.numbers.size(), 4u);
    EXPECT_EQ(loop.names.back().size(), 663u);
}

// The table reads this file without filtering and gets one read; only real-cell filtering looks at
// the rc tag's type.
TEST(ReadRecords, StopsOnAnRcTagThatIsNotAnInteger) {
    try {
        (void)run_loop({"rc_float.sam"}, 10, true);
        FAIL() << "no stop";
    } catch (const util::StopError& e) {
        EXPECT_STREQ(e.what(), "Invalid rc tag type. Expected an integer type.");
    }
}

TEST(ReadRecordsDeathTest, UnknownReadKindEndsWithStatus74) {
    // EXPECT_EXIT runs the block in a child process, so logging is started inside it for the error
    // line to reach the stderr that the regex checks.
    EXPECT_EXIT(
        {
            logging::start(logging::Level::Error);
            (void)run_loop({"unknown_kind.sam"}, 1, false);
        },
        testing::ExitedWithCode(74),
        R"(ERROR tessaly::bam_scanner\] Unknown data type in input \[".*unknown_kind.sam"\])");
}

// The cases show a marker must appear whole ("molecul" fails) and in lower case ("CCS" and
// "Transcript" fail), but may sit anywhere in the name.
TEST(ReadKindMarker, FindsTheMarkersAnywhereCaseSensitive) {
    for (const char* name : {"m1/ccs", "xccsx", "transcript", "mytranscripts", "amoleculeb"}) {
        EXPECT_TRUE(detail::has_read_kind_marker(name)) << name;
    }
    for (const char* name : {"", "CCS", "read1", "Transcript", "molecul"}) {
        EXPECT_FALSE(detail::has_read_kind_marker(name)) << name;
    }
}

}  // namespace
}  // namespace tessaly::bam_scanner
