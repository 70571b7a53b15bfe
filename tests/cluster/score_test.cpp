// The grade of an event: each of the eight checks failing on its own, with
// its trace record, and the edges of each check.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "cluster/gene_type_category.hpp"
#include "support/event_fixture.hpp"

namespace tessaly::cluster {
namespace {

using types::AlignmentClass;

// Genes of several types; C and D overlap (one overlap group), the others
// lie apart.
const annotation::Annotation& scoring_annotation() {
    // Built once on the first call and shared by every test. The genes A, B, C and D sit on chr1;
    // C (10001–11000) and D (10501–12000) overlap, while A, B and the genes on other chromosomes
    // lie apart.
    static const annotation::Annotation annotation =
        test::annotation_from_gtf(test::gene_row("chr1", 1, 1000, "GA", "A", "protein_coding") +
                                  test::gene_row("chr1", 5001, 6000, "GB", "B", "protein_coding") +
                                  test::gene_row("chr1", 10001, 11000, "GC", "C", "protein_coding") +
                                  test::gene_row("chr1", 10501, 12000, "GD", "D", "protein_coding") +
                                  test::gene_row("chr2", 1, 1000, "GE", "E", "protein_coding") +
                                  test::gene_row("chr4", 1, 1000, "GI", "I", "IG_C_gene") +
                                  test::gene_row("chr4", 5001, 6000, "GJ", "J", "TR_V_gene") +
                                  test::gene_row("chr5", 1, 1000, "GP", "P", "processed_pseudogene") +
                                  test::gene_row("chr5", 5001, 6000, "GQ", "Q", "IG_V_pseudogene") +
                                  test::gene_row("chr5", 10001, 11000, "GR", "R", "rRNA_pseudogene") +
                                  test::gene_row("chr6", 1, 100, "GO", "O", "a_type_of_its_own"));
    return annotation;
}

// An event of `count` reads whose blocks carry `labels`; its pairs join the
// first and the last label.
struct Event {
    // Each read_pair call adds one transcript to data.transcripts, so the event has one read per
    // pair.
    test::EventData data;
    BreakpointPairGroup group;

    // With `count` distinct reads the coverage check sees `count` reads, and every read carries
    // the whole label list.
    Event(int count, const std::vector<std::string>& labels) {
        std::vector<types::BreakpointPair> pairs;
        for (int i = 0; i < count; ++i) {
            pairs.push_back(data.read_pair(labels.front(), labels.back()));
            // Swaps the transcript just added for one labelled with every label under the same
            // name, so the gene-count and immune checks see all labels, not just the two the pair
            // joins.
            data.transcripts.back() = test::labelled_transcript(data.transcripts.back().name, labels);
        }
        group.pairs = test::refs(std::move(pairs));
    }
    Event() : Event(2, {"GA:A", "GB:B"}) {}

    // Applies `change` to each pair through the mutable pointers of edit_all, and returns the
    // event so calls can be chained.
    template <class Change>
    Event& each_pair(Change change) {
        for (auto* pair : test::edit_all(group)) change(*pair);
        return *this;
    }
};

// One scoring's grade together with everything it logged.
struct Scored {
    std::string_view grade;
    std::string log;
};

// The annotation is loaded before logging starts, so that only the score's records show.
Scored score_traced(const Event& event, const cli::Settings& settings,
                    const annotation::Annotation* annotation = &scoring_annotation()) {
    Scored scored;
    // logged runs the lambda at Trace level and returns the captured log text; the grade is stored
    // from inside the lambda.
    scored.log = test::logged(logging::Level::Trace,
                              [&] { scored.grade = event.group.score(&settings, event.data.transcripts, annotation); });
    return scored;
}

// The same scoring as score_traced, without capturing the log.
std::string_view grade(const Event& event, const cli::Settings& settings,
                       const annotation::Annotation* annotation = &scoring_annotation()) {
    return event.group.score(&settings, event.data.transcripts, annotation);
}

// The first words of the record of every check, in check order.
const std::vector<std::string> CHECK_RECORDS = {
    "BMD fails max variability",
    "mapq fails",
    "mean identity fails",
    "readthrough fails",
    "min coverage fails",
    "frequency fails",
    "are immunological or pseudogene",
    "Had fewer than 2 or more than",
};

// The search resumes one character past each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Case i must trip check i alone. The grade is LOW, its whole record appears as a trace line, and
// none of the other records in CHECK_RECORDS appear, so the cases must stay in CHECK_RECORDS
// order.
TEST(Score, EveryCheckFailsOnItsOwn) {
    struct Case {
        std::function<void(Event&, cli::Settings&)> change;
        std::string record;  // the whole record text
    };
    const std::vector<Case> cases = {
        {[](Event& e, cli::Settings&) { test::edit(e.group, 1).source.pos = 5938; }, "BMD fails max variability"},
        {[](Event& e, cli::Settings&) { e.each_pair([](auto& p) { p.mapqs_before = std::vector<std::uint8_t>{5}; }); },
         "mapq fails"},
        {[](Event& e, cli::Settings&) { e.each_pair([](auto& p) { p.identities_after = std::vector<float>{0.91f}; }); },
         "mean identity fails"},
        {[](Event& e, cli::Settings&) { e.each_pair([](auto& p) { p.readthrough = AlignmentClass::ReadThrough; }); },
         "readthrough fails"},
        {[](Event& e, cli::Settings&) { test::edit(e.group, 1).source.transcript_id = 0; },
         "min coverage fails, obs: 1 min: 2"},
        {[](Event& e, cli::Settings& s) {
             // Three reads against a total transcript count of 100 are recorded as 0.06, just
             // under the minimum raised to 0.07.
             e = Event(3, {"GA:A", "GB:B"});
             e.each_pair([](auto& p) { p.total_transcript_count = 100; });
             s.min_fusion_fraction = 0.07;
         },
         "frequency fails, obs: 0.06 min: 0.07"},
        {[](Event& e, cli::Settings&) {
             // Partners A with the IG_C_gene I. Under default settings one immunological gene out
             // of two names is enough to fail.
             e = Event(2, {"GA:A", "GI:I"});
         },
         "All genes {\"A\", \"I\"} are immunological or pseudogene, with at least one immunological. Marking as "
         "low quality."},
        {[](Event& e, cli::Settings&) {
             // Both blocks carry the same label, so only one gene name is counted.
             e = Event(2, {"GA:A", "GA:A"});
         },
         "Had fewer than 2 or more than 3 genes"},
    };
    // Without this baseline a LOW from any case would not show that its own change caused it.
    ASSERT_EQ(grade(Event(), cli::Settings{}), QUALITY_MEDIUM);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh event and settings for each case keep one case's changes out of the next.
        Event event;
        cli::Settings settings;
        cases[i].change(event, settings);
        const Scored scored = score_traced(event, settings);
        EXPECT_EQ(scored.grade, QUALITY_LOW) << cases[i].record;
        // The target prefix and the trailing newline require the record to be a whole trace line
        // of tessaly::types with exactly this text.
        EXPECT_NE(scored.log.find("TRACE tessaly::types] " + cases[i].record + "\n"), std::string::npos) << scored.log;
        // Absent records show that each change leaves the other checks passing.
        for (std::size_t other = 0; other < CHECK_RECORDS.size(); ++other) {
            if (other == i) continue;
            EXPECT_EQ(scored.log.find(CHECK_RECORDS[other]), std::string::npos) << scored.log;
        }
    }
}

// Two failing checks: scoring carries on past the first failure, and the records follow check
// order.
TEST(Score, RunsEveryCheckAndLogsFailuresInOrder) {
    Event event;
    test::edit(event.group, 1).source.pos = 5938;
    // Giving pair 1 the read of pair 0 leaves one distinct read against the default minimum of 2
    // shown in the record.
    test::edit(event.group, 1).source.transcript_id = 0;
    const Scored scored = score_traced(event, cli::Settings{});
    EXPECT_EQ(scored.grade, QUALITY_LOW);
    const auto spread = scored.log.find("BMD fails max variability");
    const auto coverage = scored.log.find("min coverage fails, obs: 1 min: 2");
    ASSERT_NE(spread, std::string::npos);
    ASSERT_NE(coverage, std::string::npos);
    EXPECT_LT(spread, coverage);
}

// The event below would fail several checks, yet with null settings the grade is MEDIUM and
// nothing is logged even at Trace.
TEST(Score, WithoutSettingsIsMediumAndSilent) {
    Event event(1, {"GA:A", "GA:A"});
    event.each_pair([](auto& p) { p.readthrough = AlignmentClass::Overlap; });
    const auto& annotation = scoring_annotation();
    std::string_view result;
    const std::string log = test::logged(
        logging::Level::Trace, [&] { result = event.group.score(nullptr, event.data.transcripts, &annotation); });
    EXPECT_EQ(result, QUALITY_MEDIUM);
    EXPECT_EQ(log, "");
}

// The event fails at least one check, so the grade is LOW, but at Info level none of the trace
// records reach the log.
TEST(Score, BuildsNoRecordWhenTraceIsOff) {
    Event event(1, {"GA:A", "GI:I"});
    test::edit(event.group, 0).source.pos = 90000;
    event.each_pair([](auto& p) { p.readthrough = AlignmentClass::Overlap; });
    const cli::Settings settings;
    const auto& annotation = scoring_annotation();
    std::string_view result;
    const std::string log = test::logged(
        logging::Level::Info, [&] { result = event.group.score(&settings, event.data.transcripts, &annotation); });
    EXPECT_EQ(result, QUALITY_LOW);
    EXPECT_EQ(log, "");
}

// The spread check is inclusive: a spread equal to max_variability passes, and one 0.1 above it
// fails.
TEST(Score, SpreadEqualToTheLimitPasses) {
    Event event;
    test::edit(event.group, 1).source.pos = 5938;  // mean distance 1234.5
    cli::Settings settings;
    settings.max_variability = 1234.5;
    EXPECT_EQ(grade(event, settings), QUALITY_MEDIUM);
    settings.max_variability = 1234.4;
    EXPECT_EQ(grade(event, settings), QUALITY_LOW);
}

TEST(Score, MappingQualitySides) {
    cli::Settings exempting;
    exempting.min_min_mapq = 20;

    // A low minimum exempts the side before the junction; the side after decides.
    Event low_before;
    // The before side's minimum of 5 is under min_min_mapq 20.
    low_before.each_pair([](auto& p) { p.mapqs_before = std::vector<std::uint8_t>{5}; });
    EXPECT_EQ(grade(low_before, exempting), QUALITY_MEDIUM);
    // The after side now has a mean of 21.5, which passes the defaults but fails a min_mean_mapq
    // of 30.
    low_before.each_pair([](auto& p) { p.mapqs_after = std::vector<std::uint8_t>{21, 22}; });
    cli::Settings strict = exempting;
    strict.min_mean_mapq = 30;
    EXPECT_EQ(grade(low_before, strict), QUALITY_LOW);

    // A mean equal to the threshold passes.
    Event equal;
    cli::Settings at_mean;
    // The threshold is read from meanmin itself, so it equals whatever mean the default qualities
    // give. The optional is dereferenced, so the before side must have qualities here.
    at_mean.min_mean_mapq = *equal.group.meanmin(MapqSide::Before).mean;
    EXPECT_EQ(grade(equal, at_mean), QUALITY_MEDIUM);

    // Both sides failing make one record.
    Event both;
    // Both sides are at 9, under the defaults; occurrences shows they share one "mapq fails"
    // record.
    both.each_pair([](auto& p) {
        p.mapqs_before = std::vector<std::uint8_t>{9};
        p.mapqs_after = std::vector<std::uint8_t>{9};
    });
    const Scored scored = score_traced(both, cli::Settings{});
    EXPECT_EQ(scored.grade, QUALITY_LOW);
    EXPECT_EQ(occurrences(scored.log, "mapq fails"), 1);

    // A side without qualities passes.
    Event none;
    // The after side has no qualities at all; the default before side still passes.
    none.each_pair([](auto& p) { p.mapqs_after.reset(); });
    EXPECT_EQ(grade(none, cli::Settings{}), QUALITY_MEDIUM);
}

TEST(Score, IdentityTakesTheLowerSideUnlessOneHasNone) {
    struct Case {
        std::optional<std::vector<float>> before;
        std::optional<std::vector<float>> after;
        std::string_view expected;
    };
    // 0.91 on either side fails and 0.94 passes, so the lower side is compared with a default
    // minimum that lies between them.
    for (const Case& c : std::vector<Case>{
             {std::vector<float>{0.95f}, std::vector<float>{0.91f}, QUALITY_LOW},
             {std::vector<float>{0.91f}, std::vector<float>{0.95f}, QUALITY_LOW},
             {std::vector<float>{0.95f}, std::vector<float>{0.94f}, QUALITY_MEDIUM},
             // Nothing after: NaN after, which the test never fails.
             {std::vector<float>{0.5f}, std::nullopt, QUALITY_MEDIUM},
             // Nothing before: the side after decides.
             {std::nullopt, std::vector<float>{0.91f}, QUALITY_LOW},
             {std::nullopt, std::vector<float>{0.95f}, QUALITY_MEDIUM},
         }) {
        Event event;
        // Every pair gets both optional sides, including an empty one, from the case.
        event.each_pair([&](auto& p) {
            p.identities_before = c.before;
            p.identities_after = c.after;
        });
        EXPECT_EQ(grade(event, cli::Settings{}), c.expected)
            << ::testing::PrintToString(c.before) << " " << ::testing::PrintToString(c.after);
    }
}

// A class fails the event only when both pairs carry it, unless its setting allows it. A
// ReadThrough beside a pair with no class stays MEDIUM, while SenseAntisense fails only once
// disable_sense_antisense is set.
TEST(Score, EventClassesThatQualify) {
    struct Case {
        std::vector<std::optional<AlignmentClass>> classes;
        std::function<void(cli::Settings&)> settings;
        std::string_view expected;
    };
    // Leaves the settings at their defaults.
    const auto defaults = [](cli::Settings&) {};
    const std::vector<Case> cases = {
        {{AlignmentClass::ReadThrough, AlignmentClass::ReadThrough}, defaults, QUALITY_LOW},
        {{AlignmentClass::ReadThrough, AlignmentClass::ReadThrough},
         [](cli::Settings& s) { s.emit_readthrough = true; },
         QUALITY_MEDIUM},
        {{AlignmentClass::ReadThrough, std::nullopt}, defaults, QUALITY_MEDIUM},
        {{AlignmentClass::PotentialTransSplicing, AlignmentClass::Overlap}, defaults, QUALITY_MEDIUM},
        {{AlignmentClass::SenseAntisense, AlignmentClass::SenseAntisense}, defaults, QUALITY_MEDIUM},
        {{AlignmentClass::SenseAntisense, AlignmentClass::SenseAntisense},
         [](cli::Settings& s) { s.disable_sense_antisense = true; },
         QUALITY_LOW},
        {{AlignmentClass::Overlap, AlignmentClass::Overlap}, defaults, QUALITY_LOW},
        {{AlignmentClass::Overlap, AlignmentClass::Overlap},
         [](cli::Settings& s) { s.emit_overlapping = true; },
         QUALITY_MEDIUM},
        {{AlignmentClass::Unannotated, AlignmentClass::Unannotated}, defaults, QUALITY_LOW},
        {{AlignmentClass::Unannotated, AlignmentClass::Unannotated},
         [](cli::Settings& s) { s.emit_novel_exons = true; },
         QUALITY_MEDIUM},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Event event;
        // Sets the optional class of each of the event's two pairs.
        for (std::size_t p = 0; p < 2; ++p) test::edit(event.group, p).readthrough = cases[i].classes[p];
        cli::Settings settings;
        cases[i].settings(settings);
        EXPECT_EQ(grade(event, settings), cases[i].expected) << "case " << i;
    }
}

// min_coverage is inclusive: two reads meet 2 but not 3.
TEST(Score, CoverageAndFusionFractionEdges) {
    Event event;  // two reads
    cli::Settings settings;
    settings.min_coverage = 2;
    EXPECT_EQ(grade(event, settings), QUALITY_MEDIUM);
    settings.min_coverage = 3;
    EXPECT_EQ(grade(event, settings), QUALITY_LOW);

    // A side without a gene makes the fraction 0, which any positive minimum fails.
    const Event unannotated_side(2, {"GA:A", "N/A"});
    const Scored scored = score_traced(unannotated_side, cli::Settings{});
    EXPECT_EQ(scored.grade, QUALITY_LOW);
    // The record shows the default minimum fraction of 0.01 against an observation of 0.
    EXPECT_NE(scored.log.find("frequency fails, obs: 0 min: 0.01\n"), std::string::npos) << scored.log;
    cli::Settings no_minimum;
    // With a zero minimum an observed fraction of 0 passes.
    no_minimum.min_fusion_fraction = 0;
    EXPECT_EQ(grade(unannotated_side, no_minimum), QUALITY_MEDIUM);

    // No positive transcript count: fraction 0.
    Event no_counts;
    // A negative total count gives the same fraction of 0 as no count.
    no_counts.each_pair([](auto& p) { p.total_transcript_count = -4; });
    EXPECT_EQ(grade(no_counts, cli::Settings{}), QUALITY_LOW);
}

// The rows show that without immune_all an event fails once immunological or pseudogene genes make
// up half its names, with at least one immunological. With immune_all, every gene except N/A must
// be immunological or pseudogene, and a gene missing from the annotation or of another type keeps
// the event.
TEST(Score, ImmuneAndPseudogeneEvents) {
    struct Case {
        std::vector<std::string> labels;
        bool immune_all;
        std::string_view expected;
    };
    const std::vector<Case> cases = {
        {{"GI:I", "GJ:J"}, false, QUALITY_LOW},
        {{"GA:A", "GI:I"}, false, QUALITY_LOW},  // one of two reaches half
        {{"GA:A", "GI:I"}, true, QUALITY_MEDIUM},
        {{"GP:P", "GI:I"}, true, QUALITY_LOW},
        {{"GA:A", "GB:B", "GI:I"}, false, QUALITY_MEDIUM},  // one of three is not half
        {{"GP:P", "GQ:Q", "GA:A"}, false, QUALITY_LOW},     // Q carries both bits
        {{"GP:P", "GA:A"}, false, QUALITY_MEDIUM},          // no immunological gene
        {{"GR:R", "GI:I"}, true, QUALITY_MEDIUM},           // rRNA_pseudogene is neither
        {{"GM:M", "GI:I"}, true, QUALITY_MEDIUM},           // a gene not in the annotation is neither
        {{"GO:O", "GI:I"}, true, QUALITY_MEDIUM},           // a type outside the vocabulary is neither
        {{"N/A", "GI:I"}, false, QUALITY_LOW},              // N/A counts among the names only
        {{"N/A", "GI:I"}, true, QUALITY_LOW},
    };
    for (const Case& c : cases) {
        const Event event(2, c.labels);
        cli::Settings settings;
        settings.immune_all = c.immune_all;
        // A zero minimum fraction keeps the frequency check from deciding these cases.
        settings.min_fusion_fraction = 0;
        EXPECT_EQ(grade(event, settings), c.expected)
            << ::testing::PrintToString(c.labels) << " immune_all " << c.immune_all;
    }

    const Event immune(2, {"GI:I", "GJ:J"});
    cli::Settings allowed;
    allowed.allow_immune = true;
    // allow_immune lifts the immune check for an all-immunological event.
    EXPECT_EQ(grade(immune, allowed), QUALITY_MEDIUM);
    // Without an annotation no gene has a type, so the immune check cannot fail.
    EXPECT_EQ(grade(immune, cli::Settings{}, nullptr), QUALITY_MEDIUM);
}

TEST(Score, GeneCountByNamesAndOverlapGroups) {
    cli::Settings settings;
    // One distinct name fails the gene count.
    EXPECT_EQ(grade(Event(2, {"GA:A", "GA:A"}), settings), QUALITY_LOW);
    EXPECT_EQ(grade(Event(2, {"GA:A", "GB:B"}), settings), QUALITY_MEDIUM);
    cli::Settings any_fraction;
    any_fraction.min_fusion_fraction = 0;
    EXPECT_EQ(grade(Event(2, {"GA:A", "N/A"}), any_fraction), QUALITY_MEDIUM);  // N/A counts as a name

    // Four names: too many without an annotation; C and D share an overlap group.
    const Event four(2, {"GA:A", "GB:B", "GC:C", "GD:D"});
    // Without an annotation the four names count as four genes, more than three.
    EXPECT_EQ(grade(four, settings, nullptr), QUALITY_LOW);
    // With the annotation, C and D fall in one overlap group, leaving three groups; the debug
    // record lists their three ids.
    const Scored scored = score_traced(four, settings);
    EXPECT_EQ(scored.grade, QUALITY_MEDIUM);
    EXPECT_TRUE(std::regex_search(scored.log, std::regex(R"(DEBUG tessaly::types\] Overlaps: \{\d+, \d+, \d+\}\n)")))
        << scored.log;
    // E lies on chr2, apart from C, so four separate genes remain and the event fails.
    const Event apart(2, {"GA:A", "GB:B", "GC:C", "GE:E"});
    EXPECT_EQ(grade(apart, settings), QUALITY_LOW);
}

TEST(GeneTypeCategory, ByTheTypeOfTheGenesFirstNode) {
    struct Case {
        const char* name;
        std::uint8_t category;
    };
    // A label is looked up by its second ':' piece, or whole when it has no second piece. Unknown
    // names and types map to 0.
    for (const Case& c : std::vector<Case>{
             {"A", 0},
             {"I", gene_category::IMMUNOLOGICAL},
             {"J", gene_category::IMMUNOLOGICAL},
             {"P", gene_category::PSEUDOGENE},
             {"Q", gene_category::IMMUNOLOGICAL | gene_category::PSEUDOGENE},
             {"R", 0},
             {"O", 0},
             {"M", 0},
             {"GI:I", gene_category::IMMUNOLOGICAL},   // the piece after the first ':'
             {"x:I:y", gene_category::IMMUNOLOGICAL},  // the second piece only
             {"I:", 0},                                // one piece: looked up whole
             {"", 0},
         }) {
        EXPECT_EQ(gene_type_category(scoring_annotation(), c.name), c.category) << c.name;
    }
}

// Every gene type that makes a gene immunological, and types close to them
// that do not, each beside a protein-coding gene: an immunological one makes
// the event of the two low.
TEST(GeneTypeCategory, EveryImmunologicalTypeAndNoOther) {
    constexpr std::uint8_t IMMUNE = gene_category::IMMUNOLOGICAL;
    constexpr std::uint8_t PSEUDO = gene_category::PSEUDOGENE;
    struct Case {
        std::string type;
        std::uint8_t category;
    };
    const std::vector<Case> cases = {
        {"IG_C_gene", IMMUNE},
        {"IG_C_pseudogene", IMMUNE | PSEUDO},
        {"IG_D_gene", IMMUNE},
        {"IG_J_gene", IMMUNE},
        {"IG_J_pseudogene", IMMUNE | PSEUDO},
        {"IG_V_gene", IMMUNE},
        {"IG_V_pseudogene", IMMUNE | PSEUDO},
        {"IG_pseudogene", IMMUNE | PSEUDO},
        {"TR_C_gene", IMMUNE},
        {"TR_D_gene", IMMUNE},
        {"TR_J_gene", IMMUNE},
        {"TR_J_pseudogene", IMMUNE | PSEUDO},
        {"TR_V_gene", IMMUNE},
        {"TR_V_pseudogene", IMMUNE | PSEUDO},
        // the other pseudogenes
        {"processed_pseudogene", PSEUDO},
        {"pseudogene", PSEUDO},
        {"transcribed_processed_pseudogene", PSEUDO},
        {"transcribed_unitary_pseudogene", PSEUDO},
        {"transcribed_unprocessed_pseudogene", PSEUDO},
        {"translated_processed_pseudogene", PSEUDO},
        {"translated_unprocessed_pseudogene", PSEUDO},
        {"unitary_pseudogene", PSEUDO},
        {"unprocessed_pseudogene", PSEUDO},
        // neither: types of the vocabulary beside them, and names outside it
        {"protein_coding", 0},
        {"rRNA_pseudogene", 0},
        {"Mt_rRNA", 0},
        {"TEC", 0},
        {"unannotated_segment", 0},
        {"TR_D_pseudogene", 0},
        {"IG_D_pseudogene", 0},
        {"TR_gene", 0},
        {"tr_d_gene", 0},
        {"TR_D_gene_", 0},
        {"an_unknown_type", 0},
    };
    // one gene of each type, named after it, and a protein-coding partner
    std::string gtf = test::gene_row("chr1", 1, 1000, "GPARTNER", "partner", "protein_coding");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each test gene gets its own 5000-base slot, 5001–6000 for case 0 and 10001–11000 for
        // case 1, so no two genes overlap each other or the partner at 1–1000.
        const int start = 5001 + 5000 * static_cast<int>(i);
        // Gene id "G"+type and name type, so the label "G<type>:<type>" resolves to the gene named
        // after its type.
        gtf += test::gene_row("chr1", start, start + 999, "G" + cases[i].type, cases[i].type, cases[i].type);
    }
    const annotation::Annotation annotation = test::annotation_from_gtf(gtf);
    cli::Settings settings;
    // A zero minimum fraction leaves the immune check to decide.
    settings.min_fusion_fraction = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(gene_type_category(annotation, c.type), c.category) << c.type;
        const Event event(2, {"GPARTNER:partner", "G" + c.type + ":" + c.type});
        // Only the immunological bit lowers the event. A pseudogene alone beside a protein-coding
        // gene stays MEDIUM.
        EXPECT_EQ(grade(event, settings, &annotation), c.category & IMMUNE ? QUALITY_LOW : QUALITY_MEDIUM) << c.type;
    }
}

}  // namespace
}  // namespace tessaly::cluster
