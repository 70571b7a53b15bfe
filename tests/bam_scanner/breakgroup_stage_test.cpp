// The breakgroup stage's own rules: which events get a line, in which order,
// with which quality and AC list; how the events of a run are split into
// batches; and how the stage fails.

#include "bam_scanner/breakgroup_stage.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bam_scanner/breakgroup_writer.hpp"
#include "support/event_fixture.hpp"
#include "support/stop_message.hpp"
#include "support/temp_dir.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

namespace fs = std::filesystem;
using cluster::BreakpointPairGroup;

// The lines of an events file after its header (whose last line names the
// columns), without their line ends.
std::vector<std::string> event_lines(const std::string& file) {
    const std::size_t columns = file.find("#chr1\t");
    EXPECT_NE(columns, std::string::npos) << file;
    std::vector<std::string> lines;
    std::size_t start = file.find('\n', columns) + 1;
    while (start < file.size()) {
        const std::size_t end = file.find('\n', start);
        EXPECT_NE(end, std::string::npos) << "last line without a line end";
        lines.push_back(file.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string column(const std::string& line, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = line.find('\t', start) + 1;
    return line.substr(start, line.find('\t', start) - start);
}

// The value of `key` in the INFO column.
std::string info(const std::string& line, const std::string& key) {
    const std::string fields = ";" + column(line, 10) + ";";
    const std::size_t at = fields.find(";" + key + "=");
    if (at == std::string::npos) return "(missing)";
    const std::size_t start = at + key.size() + 2;
    return fields.substr(start, fields.find(';', start) - start);
}

// Events built by hand and written through the stage's pool and writer.
// Unless a test changes it, every event joins two genes with its own reads,
// passes every check of the score ("MEDIUM") when it has two pairs or more,
// and is graded "LOW" (too few reads) with one.
struct Stage {
    test::EventData data;
    std::vector<BreakpointPairGroup> groups;
    std::vector<bool> forced_low;
    cli::Settings settings;

    Stage() {
        settings.min_fusion_quality = "MEDIUM";
        settings.threads = 1;
    }

    // A new event of `pairs` reads at its own source position.
    BreakpointPairGroup& add(int pairs) {
        BreakpointPairGroup group = data.event(pairs, "GA:A", "GB:B");
        group.id = static_cast<std::int64_t>(groups.size());
        for (auto* pair : test::edit_all(group)) pair->source.pos = 1000 + 10 * group.id;
        return groups.emplace_back(std::move(group));
    }

    std::shared_ptr<const EventsData> events() const {
        std::vector<cluster::FullCoordinates> coordinates;
        for (const auto& group : groups) coordinates.push_back(group.get_full_coordinates());
        return events_data(groups, nullptr, std::move(coordinates), forced_low,
                           transcript_group_index(groups, data.transcripts.size()),
                           std::make_shared<const std::vector<transcript::Transcript>>(data.transcripts),
                           std::make_shared<const cli::Settings>(settings),
                           std::make_shared<const annotation::Annotation>());
    }

    // The whole events file.
    std::string write() const {
        test::TempDir dir;
        write_breakgroups(dir / "events.bed", util::RGInfo{}, events());
        return dir.read_file("events.bed");
    }

    std::vector<std::string> lines() const { return event_lines(write()); }
};

std::vector<std::string> ids(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines) out.push_back(column(line, 6));
    return out;
}

TEST(BreakgroupStage, WithoutPairsTheFileHoldsOnlyTheHeader) {
    test::TempDir dir;
    cli::Settings settings;
    settings.min_fusion_quality = "LOW";
    settings.threads = 2;
    const std::string log = test::logged(logging::Level::Trace, [&] {
        breakgroup_thread(dir / "events.bed", util::RGInfo{},
                          std::make_shared<const types::SortedPairs>(types::SortedPairs::of({})),
                          std::make_shared<const cli::Settings>(settings),
                          std::make_shared<const std::vector<transcript::Transcript>>(),
                          std::make_shared<const annotation::Annotation>());
    });
    const std::string file = dir.read_file("events.bed");
    EXPECT_TRUE(file.starts_with("##VERSION=0.5.0\n##TIME=")) << file;
    EXPECT_TRUE(file.ends_with("\tinfo\textra\n")) << file;
    EXPECT_TRUE(event_lines(file).empty());
    EXPECT_NE(log.find("tessaly::bam_scanner] 0 breakpoint clusters\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("dispatching batch"), std::string::npos) << log;
}

TEST(BreakgroupStage, SplitsEventsIntoBatchesOf256AndWritesThemInOrder) {
    for (const int count : {256, 257}) {
        Stage stage;
        for (int g = 0; g < count; ++g) stage.add(2);
        std::string file;
        const std::string log = test::logged(logging::Level::Trace, [&] { file = stage.write(); });
        const auto lines = event_lines(file);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(column(lines.front(), 6), "BP0");
        EXPECT_EQ(column(lines.back(), 6), "BP" + std::to_string(count - 1));
        EXPECT_NE(log.find("dispatching batch 0\n"), std::string::npos);
        EXPECT_EQ(log.find("dispatching batch 1\n") != std::string::npos, count == 257) << count;
        EXPECT_EQ(log.find("Writing batch 2\n") != std::string::npos, count == 257) << count;
    }
}

TEST(BreakgroupStage, KeepsEventsAtOrAboveTheRequestedQuality) {
    // events 0 and 2 grade MEDIUM, event 1 (one read) LOW; event 2 is forced low
    struct Case {
        std::string threshold;
        std::vector<bool> forced_low;
        std::vector<std::string> lines;  // id and quality of each line
    };
    const Case cases[] = {
        {"LOW", {}, {"BP0 MEDIUM", "BP1 LOW", "BP2 MEDIUM"}},
        {"MEDIUM", {}, {"BP0 MEDIUM", "BP2 MEDIUM"}},
        {"HIGH", {}, {}},
        {"LOW", {false, false, true}, {"BP0 MEDIUM", "BP1 LOW", "BP2 LOW"}},
        {"MEDIUM", {false, false, true}, {"BP0 MEDIUM"}},
        {"MEDIUM", {false, false, false}, {"BP0 MEDIUM", "BP2 MEDIUM"}},
    };
    for (const auto& c : cases) {
        Stage stage;
        stage.add(2);
        stage.add(1);
        stage.add(3);
        stage.settings.min_fusion_quality = c.threshold;
        stage.forced_low = c.forced_low;
        std::vector<std::string> got;
        for (const auto& line : stage.lines()) got.push_back(column(line, 6) + " " + column(line, 7));
        EXPECT_EQ(got, c.lines) << c.threshold << " with " << c.forced_low.size() << " flags";
    }
}

TEST(BreakgroupStage, EventsWithoutGenesNeedAllowNoGenes) {
    for (const bool allow : {false, true}) {
        Stage stage;
        stage.settings.min_fusion_quality = "LOW";
        stage.settings.allow_no_genes = allow;
        stage.add(2);
        // a read without blocks has no gene path, hence no gene names
        BreakpointPairGroup& bare = stage.add(2);
        for (auto* pair : test::edit_all(bare)) {
            pair->source.transcript_id = stage.data.transcripts.size();
            pair->sink.transcript_id = stage.data.transcripts.size();
            stage.data.transcripts.push_back(
                test::labelled_transcript("bare" + std::to_string(stage.data.transcripts.size()), {}));
        }
        const auto lines = stage.lines();
        ASSERT_EQ(lines.size(), allow ? 2U : 1U) << allow;
        if (allow) {
            EXPECT_EQ(column(lines[1], 6), "BP1");
            EXPECT_EQ(info(lines[1], "GN"), ".");
            EXPECT_EQ(column(lines[1], 7), "LOW");  // fewer than 2 genes
        }
    }
}

TEST(BreakgroupStage, ABatchWithoutLinesWritesNothing) {
    // batch 0 holds 256 events of one read each (LOW), batch 1 one MEDIUM event
    Stage stage;
    for (int g = 0; g < 256; ++g) stage.add(1);
    stage.add(2);
    std::string file;
    const std::string log = test::logged(logging::Level::Trace, [&] { file = stage.write(); });
    EXPECT_EQ(ids(event_lines(file)), std::vector<std::string>{"BP256"});
    EXPECT_EQ(file.find("\n\n"), std::string::npos);
    // the empty batch is counted all the same
    EXPECT_EQ(log.find("Writing batch 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Writing batch 2\n"), std::string::npos) << log;
}

TEST(BreakgroupStage, ACListsEveryEventThatSharesARead) {
    Stage stage;
    stage.settings.min_fusion_quality = "LOW";
    stage.add(2);
    stage.add(2);
    stage.add(2);
    stage.add(2);
    // the first read of event 2 has a second junction, in event 0, and the
    // first read of event 3 one in event 1, listed twice there
    auto with_read_of = [&](std::size_t to, std::size_t from) {
        types::BreakpointPair pair = stage.groups[to].pairs.front();
        pair.source.transcript_id = stage.groups[from].pairs.front().source.transcript_id;
        stage.groups[to].pairs.push_back(&test::kept({pair}).front());
    };
    with_read_of(0, 2);
    with_read_of(1, 3);
    with_read_of(1, 3);
    const auto lines = stage.lines();
    ASSERT_EQ(lines.size(), 4U);
    const std::string c0 = "chr1:999+/chr3:4999-";
    const std::string c1 = "chr1:1009+/chr3:4999-";
    const std::string c2 = "chr1:1019+/chr3:4999-";
    const std::string c3 = "chr1:1029+/chr3:4999-";
    EXPECT_EQ(info(lines[0], "AC"), c0 + "," + c2);
    EXPECT_EQ(info(lines[1], "AC"), c1 + "," + c3);
    EXPECT_EQ(info(lines[2], "AC"), c0 + "," + c2);
    EXPECT_EQ(info(lines[3], "AC"), c1 + "," + c3);

    // an event whose reads have no other junction lists itself alone
    Stage single;
    single.add(2);
    ASSERT_EQ(single.lines().size(), 1U);
    EXPECT_EQ(info(single.lines()[0], "AC"), "chr1:999+/chr3:4999-");
}

TEST(BreakgroupStage, WritesTheSameFileAtEveryWorkerCount) {
    // events of very different sizes, so that batches finish out of order
    Stage stage;
    stage.settings.min_fusion_quality = "LOW";
    for (int g = 0; g < 3000; ++g) stage.add(g % 97 == 0 ? 60 : 1 + g % 3);
    stage.settings.threads = 1;
    const auto one = stage.lines();
    ASSERT_EQ(one.size(), 3000U);
    for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(column(one[i], 6), "BP" + std::to_string(i));
    for (const std::uint64_t threads : {2U, 8U}) {
        stage.settings.threads = threads;
        EXPECT_EQ(stage.lines(), one) << threads << " workers";
    }
}

TEST(BreakgroupStage, FailuresStopTheStage) {
    test::TempDir dir;
    Stage stage;
    stage.add(2);
    const auto events = stage.events();
    const auto message_of = [&](const fs::path& path) {
        return test::stop_message([&] { write_breakgroups(path, util::RGInfo{}, events); });
    };
    const fs::path missing = dir / "no" / "events.bed";
    EXPECT_EQ(message_of(missing), "Failed to open path \"" + missing.string() + "\" for writing");
    fs::create_directory(dir / "taken.bed");
    EXPECT_EQ(message_of(dir / "taken.bed"),
              "Failed to open path \"" + (dir / "taken.bed").string() + "\" for writing");
    if (fs::exists("/dev/full")) {
        // the writer's message goes to standard error; the stage names the failed thread
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(message_of("/dev/full"), util::FAILED_THREAD);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                      "Failed to finish writing \"/dev/full\": No space left on device"),
                  std::string::npos);
    }

    // a batch whose event cannot be printed: its lines would be missing
    Stage broken;
    broken.add(2);
    test::edit(broken.add(2), 1).source.transcript_id = 99;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(test::stop_message([&] { (void)broken.write(); }),
              "1 of 1 event batches failed; the events file is incomplete");
    ::testing::internal::GetCapturedStderr();
}

TEST(BreakgroupWriter, WritesBatchesInNumberOrder) {
    struct Case {
        std::vector<BatchText> sent;  // in sending order
        std::string body;             // the file after the header
        std::vector<int> logged;      // "Writing batch" numbers
    };
    const Case cases[] = {
        {{{0, "a"}, {1, "b"}}, "a\nb\n", {1, 2}},
        {{{2, "c"}, {0, "a\nA"}, {1, "b"}}, "a\nA\nb\nc\n", {1, 2, 3}},
        {{{1, ""}, {2, "c"}, {0, "a"}}, "a\nc\n", {1, 3}},
        // a batch that never came: the later ones are written at the end
        {{{3, "d"}, {0, "a"}, {2, "c"}}, "a\nc\nd\n", {1, 2, 3}},
        {{}, "", {}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        int error = 0;
        auto file = util::BufferedFile::create(dir / "events.bed", error);
        ASSERT_TRUE(file);
        auto [sender, receiver] = parallel::make_channel<BatchText>();
        for (const auto& batch : c.sent) ASSERT_TRUE(sender.send(batch));
        sender.close();
        const std::string log = test::logged(logging::Level::Trace, [&] {
            breakgroup_writer(std::move(receiver), "##HEADER", std::move(*file), dir / "events.bed");
        });
        EXPECT_EQ(dir.read_file("events.bed"), "##HEADER\n" + c.body);
        std::string expected_log;
        for (const int n : c.logged) expected_log += "Writing batch " + std::to_string(n) + "\n";
        std::string got_log;
        for (std::size_t at = log.find("Writing batch"); at != std::string::npos;
             at = log.find("Writing batch", at + 1))
            got_log += log.substr(at, log.find('\n', at) + 1 - at);
        EXPECT_EQ(got_log, expected_log) << c.body;
    }
}

TEST(BreakgroupWriter, WriteFailuresStopIt) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    struct Case {
        std::string header;
        std::string batch;
        std::string message;
    };
    const Case cases[] = {
        // a header larger than the buffer reaches the disk at once
        {std::string(20000, '#'), "a",
         "Failed to write breakgroup header: No space left on device (os error 28) to path \"/dev/full\""},
        {"##H", std::string(20000, 'x'),
         "Failed to write output summary: No space left on device (os error 28) to path \"/dev/full\""},
        // all of it fits the buffer: the last write-out fails
        {"##H", "a", "Failed to finish writing \"/dev/full\": No space left on device"},
    };
    for (const auto& c : cases) {
        int error = 0;
        auto file = util::BufferedFile::create("/dev/full", error);
        ASSERT_TRUE(file);
        auto [sender, receiver] = parallel::make_channel<BatchText>();
        ASSERT_TRUE(sender.send({0, c.batch}));
        sender.close();
        EXPECT_EQ(test::stop_message(
                      [&] { breakgroup_writer(std::move(receiver), c.header, std::move(*file), "/dev/full"); }),
                  c.message);
    }
}

}  // namespace
}  // namespace tessaly::bam_scanner
