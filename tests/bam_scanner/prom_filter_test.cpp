// The promiscuous-gene filter: forced-low flags and relabelled pairs.

#include "bam_scanner/prom_filter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/event_fixture.hpp"
#include "util/debug_form.hpp"

namespace tessaly::bam_scanner {
namespace {

using cluster::BreakpointPairGroup;
using types::AlignmentClass;

// A and B overlap (one overlap group); C, D and E lie apart.
const annotation::Annotation& filter_annotation() {
    static const annotation::Annotation annotation =
        test::annotation_from_gtf(test::gene_row("chr1", 1, 1000, "GA", "A", "protein_coding") +
                                  test::gene_row("chr1", 900, 2000, "GB", "B", "protein_coding") +
                                  test::gene_row("chr2", 1, 1000, "GC", "C", "protein_coding") +
                                  test::gene_row("chr3", 1, 1000, "GD", "D", "protein_coding") +
                                  test::gene_row("chr4", 1, 1000, "GE", "E", "protein_coding"));
    return annotation;
}

// Genes in no overlap group at all.
const annotation::Annotation& empty_annotation() {
    static const annotation::Annotation annotation;
    return annotation;
}

cli::Settings with_threshold(std::optional<std::int32_t> threshold) {
    cli::Settings settings;
    settings.prom_filter = threshold;
    return settings;
}

// A with B (2 pairs), A with C (4 pairs), A with D (9 pairs), each pair's read
// covering both genes.
struct Star {
    test::EventData data;
    std::vector<BreakpointPairGroup> groups;

    Star() {
        groups.push_back(data.event(2, "GA:A", "GB:B"));
        groups.push_back(data.event(4, "GA:A", "GC:C"));
        groups.push_back(data.event(9, "GA:A", "GD:D"));
    }

    std::vector<bool> filter(std::optional<std::int32_t> threshold,
                             const annotation::Annotation& annotation = empty_annotation()) {
        return prom_filter_groups(groups, data.transcripts, with_threshold(threshold), annotation);
    }

    [[nodiscard]] std::vector<std::optional<AlignmentClass>> classes(std::size_t group) const {
        std::vector<std::optional<AlignmentClass>> out;
        for (const auto& pair : groups[group].pairs) out.push_back(groups[group].class_of(pair));
        return out;
    }
    [[nodiscard]] bool all_relabelled(std::size_t group) const {
        for (const auto& c : classes(group)) {
            if (c != AlignmentClass::PotentialTransSplicing) return false;
        }
        return true;
    }
    [[nodiscard]] bool none_relabelled() const {
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (const auto& c : classes(g)) {
                if (c == AlignmentClass::PotentialTransSplicing) return false;
            }
        }
        return true;
    }
};

TEST(PromFilter, FlagsEventsBelowThePromiscuousGenesAverage) {
    Star star;
    // A: partners {B, C, D}, 15 pairs: 5 per partner.
    EXPECT_EQ(star.filter(2), (std::vector<bool>{true, true, false}));
    for (std::size_t g = 0; g < 3; ++g) EXPECT_TRUE(star.all_relabelled(g)) << g;
}

TEST(PromFilter, PartnerCountMustReachTheThreshold) {
    Star exactly;
    EXPECT_EQ(exactly.filter(3), (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(exactly.all_relabelled(0));

    Star too_few;
    EXPECT_EQ(too_few.filter(4), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(too_few.none_relabelled());
}

TEST(PromFilter, OffWithoutAPositiveThreshold) {
    for (const std::optional<std::int32_t> threshold :
         {std::optional<std::int32_t>(), std::optional(0), std::optional(-3)}) {
        Star star;
        EXPECT_TRUE(star.filter(threshold).empty());
        EXPECT_TRUE(star.none_relabelled());
    }
}

TEST(PromFilter, LowEventsAreJudgedButNotCounted) {
    Star star;
    // One read only: graded low, so A gains no fourth partner from it; left
    // as it is, it stays low, and says so.
    star.groups.push_back(star.data.event(1, "GA:A", "GE:E"));
    EXPECT_EQ(star.filter(4), (std::vector<bool>{false, false, false, true}));

    Star counted;
    counted.groups.push_back(counted.data.event(1, "GA:A", "GE:E"));
    const std::string trace = test::logged(logging::Level::Trace, [&] {
        EXPECT_EQ(counted.filter(3), (std::vector<bool>{true, true, false, true}));
    });
    EXPECT_TRUE(counted.all_relabelled(3));
    EXPECT_NE(trace.find("TRACE tessaly::bam_scanner] Group had score LOW\n"), std::string::npos) << trace;
    // Names in byte order: A 0, B 1, C 2, D 3, E 4; E's event adds nothing.
    EXPECT_NE(trace.find("Genes which need consideration: {0: GeneSet { genes: {1, 2, 3}, count: 15 }}\n"),
              std::string::npos)
        << trace;
}

TEST(PromFilter, EventsWithinOneOverlapGroupAreLeftAlone) {
    Star star;
    const auto& annotation = filter_annotation();
    EXPECT_EQ(star.filter(2, annotation), (std::vector<bool>{false, true, false}));
    for (const auto& c : star.classes(0)) EXPECT_FALSE(c.has_value());
    EXPECT_TRUE(star.all_relabelled(1));
    EXPECT_TRUE(star.all_relabelled(2));
}

TEST(PromFilter, OtherClassesStayButCanBeFlagged) {
    Star star;
    for (auto* pair : test::edit_all(star.groups[1])) pair->readthrough = AlignmentClass::ReadThrough;
    auto settings = with_threshold(2);
    settings.emit_readthrough = true;  // so that the event is not graded low
    EXPECT_EQ(prom_filter_groups(star.groups, star.data.transcripts, settings, empty_annotation()),
              (std::vector<bool>{true, true, false}));
    for (const auto& c : star.classes(1)) EXPECT_EQ(c, AlignmentClass::ReadThrough);
}

TEST(PromFilter, ReadsWithoutGenesCountForNothing) {
    Star star;
    star.groups.push_back(star.data.event(2, "N/A", "N/A"));
    star.groups.push_back(star.data.event(2, "N/A", "N/A"));
    // Without genes they are graded low, and, left as they are, stay low.
    EXPECT_EQ(star.filter(2), (std::vector<bool>{true, true, false, true, true}));
    for (std::size_t g = 3; g < 5; ++g) {
        for (const auto& c : star.classes(g)) EXPECT_FALSE(c.has_value());
    }
}

TEST(PromFilter, GeneSetDebugForm) {
    EXPECT_EQ(util::debug_string(GeneSet{{3, 5}, 14}), "GeneSet { genes: {3, 5}, count: 14 }");
    EXPECT_EQ(util::debug_string(GeneSet{}), "GeneSet { genes: {}, count: 0 }");
}

}  // namespace
}  // namespace tessaly::bam_scanner
