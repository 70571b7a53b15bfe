// The per-breakpoint file: its line form, the list columns, and the writer's
// failures (a file that cannot be opened, a disk that is full).

#include "bam_scanner/write_breakpoints.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/stop_message.hpp"
#include "support/temp_dir.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

using Mapqs = std::optional<std::vector<std::uint8_t>>;
using Identities = std::optional<std::vector<float>>;

// Builds a pair with its source on chr1 at the given position and its sink on chr5 at 2000, both
// naming one transcript. The "before" lists are set and the "after" lists are absent, so one line
// shows a filled list column next to a "-" column.
types::BreakpointPair make_pair(std::int64_t source_pos, std::uint64_t transcript_id = 0) {
    types::BreakpointPair pair;
    pair.source = {.rname = "chr1",
                   .gid = "G1:ONE",
                   .pos = source_pos,
                   .transcript_id = transcript_id,
                   .tid = 0,
                   .flag = 9,
                   .strand = true};
    pair.sink = {.rname = "chr5",
                 .gid = "G2:TWO",
                 .pos = 2000,
                 .transcript_id = transcript_id,
                 .tid = 4,
                 .flag = 13,
                 .strand = false};
    pair.mapqs_before = std::vector<std::uint8_t>{60, 0, 255};
    pair.mapqs_after = std::nullopt;
    pair.identities_before = std::vector<float>{0.93f, 1.0f};
    pair.identities_after = std::nullopt;
    return pair;
}

using test::stop_message;

// Wraps SortedPairs::of in the shared const pointer that write_breakpoints takes. The tests below
// show of() orders pairs by ascending source position: positions 30001 down to 1 come out as 1 up
// to 30001.
std::shared_ptr<const types::SortedPairs> sorted(std::vector<types::BreakpointPair> pairs) {
    return std::make_shared<const types::SortedPairs>(types::SortedPairs::of(std::move(pairs)));
}

TEST(BreakpointsFile, ListColumns) {
    const struct {
        Mapqs mapqs;
        std::string expected;
    } mapq_cases[] = {
        {std::nullopt, "-"},
        {std::vector<std::uint8_t>{}, ""},
        {std::vector<std::uint8_t>{60}, "60"},
        {std::vector<std::uint8_t>{60, 0, 255}, "60,0,255"},
    };
    // An absent list prints "-" and an empty one prints nothing. Bytes print as numbers, 0 and 255
    // included, joined by commas without spaces.
    for (const auto& c : mapq_cases) EXPECT_EQ(format_mapqs(c.mapqs), c.expected);

    // Identities print as printf's %.4g would: four significant digits with trailing zeros
    // dropped. So 0.98765f gives 0.9876, 0.99996 rounds to 1, and 0.00001 switches to exponent
    // form.
    const struct {
        Identities identities;
        std::string expected;
    } identity_cases[] = {
        {std::nullopt, "-"},
        {std::vector<float>{}, ""},
        {std::vector<float>{0.93f, 1.0f}, "0.93,1"},
        {std::vector<float>{0.98765f}, "0.9876"},
        {std::vector<float>{0.00001f}, "1e-05"},
        {std::vector<float>{0.0f, 0.5f, 0.99996f}, "0,0.5,1"},
    };
    // Streaming the expected text names the failing case, since the float inputs do not show in
    // the message.
    for (const auto& c : identity_cases) EXPECT_EQ(format_identities(c.identities), c.expected) << c.expected;
}

TEST(BreakpointsFile, LineForm) {
    std::string line = "kept ";  // the line is appended, not assigned
    // Expected columns: source name, position 999 and one past it (1000), then an id of "BPP", the
    // index 7, both names with their strands and both gene ids. Next come the source strand and
    // flag, the sink's name, position, strand and flag, the read name, and the mapqs and
    // identities, each before then after.
    detail::append_breakpoint_line(line, 7, make_pair(999), "read/1/ccs");
    EXPECT_EQ(line,
              "kept chr1\t999\t1000\tBPP7:chr1+>chr5-|G1:ONE>G2:TWO\t+\t9\tchr5\t2000\t-\t13\tread/1/ccs\t"
              "60,0,255\t-\t0.93,1\t-\n");

    // empty lists leave their columns empty; negative flags print signed
    types::BreakpointPair pair = make_pair(0);
    // Flipping both strands changes the id and the two strand columns together; a flag of -1
    // prints as "-1".
    pair.source.strand = false;
    pair.source.flag = -1;
    pair.sink.strand = true;
    pair.mapqs_before = std::vector<std::uint8_t>{};
    pair.mapqs_after = std::vector<std::uint8_t>{7};
    pair.identities_before = std::vector<float>{};
    pair.identities_after = std::vector<float>{0.00001f};
    // Cleared so that the second expectation holds the new line only.
    line.clear();
    detail::append_breakpoint_line(line, 0, pair, "r");
    EXPECT_EQ(line, "chr1\t0\t1\tBPP0:chr1->chr5+|G1:ONE>G2:TWO\t-\t-1\tchr5\t2000\t+\t13\tr\t\t7\t\t1e-05\n");
}

TEST(BreakpointsFile, WritesTheHeaderThenOneLinePerPairInListOrder) {
    test::TempDir dir;
    auto results = std::make_shared<ThreadResults>();
    // Each pair's transcript_id indexes this list to find the read name on its line.
    results->transcripts.resize(2);
    results->transcripts[0].name = "first_ccs";
    results->transcripts[1].name = "second_ccs";
    // After sorting, order[0] is the pair at 10 with transcript 1, so it takes "second_ccs" and
    // the index 0.
    const auto pairs = sorted(std::vector<types::BreakpointPair>{make_pair(10, 1), make_pair(20, 0)});

    write_breakpoints(dir / "b.bed", pairs, results);
    const std::string text = dir.read_file("b.bed");
    // The expected text is built with the same line helper, so this checks the header, order,
    // indices and name lookup rather than the column form.
    std::string expected(detail::BREAKPOINTS_HEADER);
    detail::append_breakpoint_line(expected, 0, pairs->order[0], "second_ccs");
    detail::append_breakpoint_line(expected, 1, pairs->order[1], "first_ccs");
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(text.starts_with("#sourcechromosome\tsourcestart\tsourcestop\tbreakpointid\t"));
    EXPECT_NE(text.find("\tBPP1:chr1+>chr5-|"), std::string::npos);

    // no pairs: the header alone, over what the file held
    write_breakpoints(dir / "b.bed", sorted({}), results);
    // The header alone shows the file is emptied on open, not appended to.
    EXPECT_EQ(dir.read_file("b.bed"), detail::BREAKPOINTS_HEADER);
}

// The lines are made in blocks side by side: across blocks and rounds of
// blocks they must still come in sorted order, each with its own index.
TEST(BreakpointsFile, ManyPairsKeepTheirOrderAcrossBlocks) {
    test::TempDir dir;
    auto results = std::make_shared<ThreadResults>();
    results->transcripts.resize(3);
    for (std::size_t t = 0; t < 3; ++t) results->transcripts[t].name = "read" + std::to_string(t);
    std::vector<types::BreakpointPair> list;
    // Positions run down from 30001 to 1 while transcripts cycle 0, 1, 2. Sorting must reverse the
    // list, and each line's name must follow its own pair.
    for (std::int64_t i = 0; i < 30001; ++i) list.push_back(make_pair(30001 - i, static_cast<std::uint64_t>(i % 3)));
    const auto pairs = sorted(std::move(list));

    write_breakpoints(dir / "b.bed", pairs, results);
    std::string expected(detail::BREAKPOINTS_HEADER);
    for (std::size_t i = 0; i < pairs->order.size(); ++i) {
        const types::BreakpointPair& pair = pairs->order[i];
        // Confirms the sort gave positions 1 up to 30001 before the expected text is built from
        // it.
        ASSERT_EQ(pair.source.pos, static_cast<std::int64_t>(i) + 1);
        detail::append_breakpoint_line(expected, i, pair, "read" + std::to_string(pair.source.transcript_id));
    }
    // EXPECT_TRUE on the comparison keeps gtest from printing both multi-megabyte texts when they
    // differ.
    EXPECT_TRUE(dir.read_file("b.bed") == expected);
}

TEST(BreakpointsFile, FailuresStopTheWriter) {
    test::TempDir dir;
    auto results = std::make_shared<ThreadResults>();
    results->transcripts.resize(1);
    results->transcripts[0].name = "r_ccs";
    const auto one = sorted(std::vector<types::BreakpointPair>{make_pair(10)});

    // The directory "no" is never made, so the open fails before any write.
    const auto missing = dir / "no" / "x.bed";
    EXPECT_EQ(stop_message([&] { write_breakpoints(missing, one, results); }),
              "Failed to open path \"" + missing.string() + "\" for writing");

    // A full disk: a few lines stay in the buffer until the last write-out,
    // many lines fail on the way. Both stop.
    if (std::filesystem::exists("/dev/full")) {
        // Writes to /dev/full fail for lack of space; a single line fails only when the buffer is
        // written out at the end.
        EXPECT_EQ(stop_message([&] { write_breakpoints("/dev/full", one, results); }),
                  "Failed to write breakpoints to file /dev/full");
        // A thousand copies of one pair overflow the buffer, so a write fails before the end.
        const auto many = sorted(std::vector<types::BreakpointPair>(1000, make_pair(10)));
        EXPECT_EQ(stop_message([&] { write_breakpoints("/dev/full", many, results); }),
                  "Failed to write breakpoints to file /dev/full");
    }

    // a pair that names a transcript outside the list is refused, not read
    const auto stray = sorted(std::vector<types::BreakpointPair>{make_pair(10, 5)});
    // The message gives the pair's index 0, the transcript 5 it names and the list length 1.
    EXPECT_EQ(stop_message([&] { write_breakpoints(dir / "s.bed", stray, results); }),
              "Breakpoint pair 0 names transcript 5 of a list of 1");
}

}  // namespace
}  // namespace tessaly::bam_scanner
