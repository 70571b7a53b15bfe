// The "LOW" grade settled without the gene lists: which groups it settles,
// which it leaves to the full grade, that it steps aside while the grading
// records are on, and that it never changes a grade.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "annotation/load.hpp"
#include "cluster/group_evidence.hpp"
#include "cluster/grouping_with_removal.hpp"
#include "support/event_fixture.hpp"
#include "support/example_pairs.hpp"

namespace tessaly::cluster {
namespace {

// `count` pairs over the reads `read_of(i)` names, each read with the labels A and B.
struct SmallEvent {
    std::vector<transcript::Transcript> transcripts;
    BreakpointPairGroup group;

    // read_of(i) sets the source read of pair i. own_read gives each pair its own read, while
    // first_read puts every pair on read 0. The transcript list still holds `count` entries either
    // way.
    SmallEvent(int count, const std::function<std::uint64_t(int)>& read_of) {
        test::EventData data;
        std::vector<types::BreakpointPair> pairs;
        for (int i = 0; i < count; ++i) {
            pairs.push_back(data.read_pair("GA:A", "GB:B"));
            pairs.back().source.transcript_id = read_of(i);
        }
        group.pairs = test::refs(std::move(pairs));
        transcripts = std::move(data.transcripts);
    }
};

std::uint64_t own_read(int i) { return static_cast<std::uint64_t>(i); }
std::uint64_t first_read(int) { return 0; }

// The evidence surely_low may fill is discarded here.
bool settled(const BreakpointPairGroup& group, const cli::Settings& settings,
             std::span<const transcript::Transcript> transcripts) {
    GroupEvidence evidence;
    return surely_low(group, settings, transcripts, evidence);
}

// Default settings except the coverage minimum.
cli::Settings with_coverage(std::int64_t min_coverage) {
    cli::Settings settings;
    settings.min_coverage = min_coverage;
    return settings;
}

// Each case checks the shortcut's answer. Where it settles, the full grade from evidence built at
// once must be LOW, and group.score must always equal that full grade. Every grade here is made
// without an annotation.
TEST(SurelyLow, SettlesOnlyEventsThatFailACheckWithoutGenes) {
    struct Case {
        std::string name;
        SmallEvent event;
        std::int64_t min_coverage;
        bool settles;
        bool emit_novel_exons = false;
    };
    // Reads that merged others carry their names: 2 names of one read, 3 of distinct ones.
    SmallEvent merged_one_read(1, own_read);
    merged_one_read.transcripts[0].read_names.emplace({"r", "r"});
    SmallEvent merged_reads(1, own_read);
    merged_reads.transcripts[0].read_names.emplace({"r", "s", "t"});
    SmallEvent outside(1, own_read);
    // Id 7 names no entry of the one-transcript list.
    test::edit(outside.group, 0).source.transcript_id = 7;
    SmallEvent read_through(2, own_read);
    for (auto* pair : test::edit_all(read_through.group)) pair->readthrough = types::AlignmentClass::ReadThrough;
    SmallEvent novel_exon(2, own_read);
    for (auto* pair : test::edit_all(novel_exon.group)) pair->readthrough = types::AlignmentClass::Unannotated;
    SmallEvent partly_novel_exon(2, own_read);
    test::edit(partly_novel_exon.group, 0).readthrough = types::AlignmentClass::Unannotated;
    SmallEvent spread(2, own_read);
    // Moves the second pair's source 5000 bases away from the first.
    test::edit(spread.group, 1).source.pos += 5000;
    SmallEvent one_sided(2, own_read);
    // No gene on the sink side of any pair.
    for (auto* pair : test::edit_all(one_sided.group)) pair->sink.gid = "N/A";
    SmallEvent poor_identity(2, own_read);
    // Only one pair has the poor after-side identity.
    test::edit(poor_identity.group, 0).identities_after = std::vector<float>{0.5f};
    std::vector<Case> cases = {
        {"one read", SmallEvent(1, own_read), 2, true},
        {"two pairs of one read", SmallEvent(2, first_read), 2, true},
        {"64 pairs of one read, counted first", SmallEvent(64, first_read), 2, true},
        {"65 pairs of one read, counted with the rest of the evidence", SmallEvent(65, first_read), 2, true},
        {"two merged names of one read", merged_one_read, 2, true},
        {"two reads below a coverage of three", SmallEvent(2, own_read), 3, true},
        {"two reads, all read-through", read_through, 2, true},
        {"two reads, all novel-exon junctions, no coverage asked", novel_exon, 0, true},
        {"two reads far apart", spread, 2, true},
        {"two reads with a gene on one side only", one_sided, 2, true},
        {"two reads of poor identity", poor_identity, 2, true},
        // these need the full grade
        {"two reads", SmallEvent(2, own_read), 2, false},
        {"three merged names", merged_reads, 2, false},
        {"no coverage asked", SmallEvent(1, own_read), 0, false},
        {"negative coverage", SmallEvent(1, own_read), -1, false},
        {"a pair outside the transcript list", outside, 2, false},
        {"two reads, all novel-exon junctions, emitted", novel_exon, 2, false, true},
        {"two reads, one a novel-exon junction", partly_novel_exon, 2, false},
    };
    for (const Case& c : cases) {
        cli::Settings settings = with_coverage(c.min_coverage);
        settings.emit_novel_exons = c.emit_novel_exons;
        EXPECT_EQ(settled(c.event.group, settings, c.event.transcripts), c.settles) << c.name;
        if (c.name == "a pair outside the transcript list") continue;  // the full grade stops on it
        // Whatever it settles, the full grade agrees with.
        const std::string_view full =
            score_evidence(GroupEvidence::of(c.event.group, c.event.transcripts), settings, nullptr);
        if (c.settles) {
            EXPECT_EQ(full, QUALITY_LOW) << c.name;
        }
        // group.score may take the shortcut, so it must match the full grade whether the shortcut
        // settles or not.
        EXPECT_EQ(c.event.group.score(&settings, c.event.transcripts, nullptr), full) << c.name;
    }
}

// The grading records of tessaly::types and of the gene path code, at debug
// level or more, each turn the shortcut off; other targets do not.
TEST(SurelyLow, StepsAsideWhileGradingRecordsAreOn) {
    // One read against a minimum coverage of 2, which the shortcut settles when it is active.
    const SmallEvent event(1, own_read);
    const cli::Settings settings = with_coverage(2);
    struct Case {
        const char* directives;
        logging::Level level;
        bool settles;
    };
    const std::vector<Case> cases = {
        {"", logging::Level::Info, true},
        {"", logging::Level::Debug, false},
        {"", logging::Level::Trace, false},
        {"tessaly::types=debug", logging::Level::Error, false},
        {"tessaly::type_helpers=debug", logging::Level::Error, false},
        {"tessaly::type_helpers=trace", logging::Level::Error, false},
        {"tessaly::types=info,tessaly::bam_scanner=trace", logging::Level::Error, true},
    };
    for (const Case& c : cases) {
        // The directives are overwritten for each case. Together with the case's level, they
        // decide whether the shortcut runs.
        setenv("TESSALY_LOG", c.directives, 1);
        bool low = false;
        (void)test::logged(c.level, [&] { low = settled(event.group, settings, event.transcripts); });
        EXPECT_EQ(low, c.settles) << c.directives << " " << logging::level_label(c.level);
    }
    // Clearing the directives and restarting at Error restores the shortcut for the check below
    // and for later tests.
    unsetenv("TESSALY_LOG");
    logging::start(logging::Level::Error);
    EXPECT_TRUE(settled(event.group, settings, event.transcripts));
}

// Every event of the example data gets the same grade with the shortcut as
// from its full evidence, at several coverages.
TEST(SurelyLow, ExampleEventsKeepTheirGrades) {
    const auto example = test::example_run();
    const cli::Settings defaults;
    auto loaded = annotation::load_annotation(TESSALY_SOURCE_DIR "/examples/genes.gtf",
                                              defaults.transcript_support_level, defaults.allow_lnc_rna);
    ASSERT_TRUE(loaded);
    const annotation::Annotation annotation = std::move(loaded).value();
    // The example pairs are grouped once under default settings, then graded at each coverage
    // below.
    const auto groups = group_breakpoints_with_removal(
        types::PairRefs::to(example.pairs), std::make_shared<const cli::Settings>(), example.merged.transcripts);
    ASSERT_GT(groups.size(), 5u);
    for (const std::int64_t min_coverage : {1, 2, 3, 5}) {
        const cli::Settings settings = with_coverage(min_coverage);
        std::size_t lows_settled = 0;
        std::size_t medium = 0;
        for (const BreakpointPairGroup& group : groups) {
            const std::string_view full =
                score_evidence(GroupEvidence::of(group, example.merged.transcripts), settings, &annotation);
            EXPECT_EQ(group.score(&settings, example.merged.transcripts, &annotation), full) << group.id;
            if (full == QUALITY_MEDIUM) ++medium;
            GroupEvidence evidence;
            // A settled group leaves its evidence partly built and is skipped. Otherwise the
            // evidence is completed, and its BED line must match the one from evidence built at
            // once.
            if (surely_low(group, settings, example.merged.transcripts, evidence)) {
                ++lows_settled;
                continue;
            }
            // The evidence made in two steps prints the line of the evidence made at once.
            evidence.complete(group, example.merged.transcripts);
            std::string line;
            std::string expected;
            append_bed_line(line, group, evidence, example.merged.transcripts, {}, full);
            append_bed_line(expected, group, GroupEvidence::of(group, example.merged.transcripts),
                            example.merged.transcripts, {}, full);
            EXPECT_EQ(line, expected);
        }
        // At coverage 2 both a settled LOW and a MEDIUM occur, so both paths of the shortcut are
        // exercised.
        if (min_coverage == 2) {
            EXPECT_GT(lows_settled, 0u);
            EXPECT_GT(medium, 0u);
        }
    }
}

}  // namespace
}  // namespace tessaly::cluster
