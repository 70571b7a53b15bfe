/*
 * Checks BreakpointPair::compare, clone and the debug text of breakpoints and pairs. base_pair
 * gives a fixed pair. Each compare case raises one field of a copy and expects the copy to sort
 * after the original in both directions, which shows which keys take part, and a combined case
 * shows a source tid decides before later keys. Other cases show the fields the order ignores,
 * that clone copies independently, and the exact debug layout of every field.
 */
#include "types/breakpoint.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/debug_form.hpp"

namespace tessaly::types {
namespace {

BreakpointPair base_pair() {
    BreakpointPair p;
    p.source = Breakpoint{.rname = "chr1", .gid = "G1:A", .pos = 1500, .transcript_id = 7, .tid = 0, .flag = 9};
    p.sink = Breakpoint{.rname = "chr2", .gid = "G2:B", .pos = 300, .transcript_id = 7, .tid = 1, .flag = 1};
    return p;
}

TEST(BreakpointPairCompare, DecidesAtTheFirstDifferingKey) {
    struct Case {
        const char* what;
        std::function<void(BreakpointPair&)> make_greater;
    };
    // Each lambda makes b greater in one field: a higher tid or position, minus strand after plus,
    // a longer gid after its prefix, reversed true after false, Greater after the weight order
    // base_pair leaves, a higher sa, and any class after none.
    const Case cases[] = {
        {"source tid", [](BreakpointPair& p) { p.source.tid = 1; }},
        {"source strand: '-' after '+'", [](BreakpointPair& p) { p.source.strand = false; }},
        {"sink tid", [](BreakpointPair& p) { p.sink.tid = 2; }},
        {"sink strand", [](BreakpointPair& p) { p.sink.strand = false; }},
        {"source pos", [](BreakpointPair& p) { p.source.pos = 1501; }},
        {"sink pos", [](BreakpointPair& p) { p.sink.pos = 301; }},
        {"source gid: a prefix first", [](BreakpointPair& p) { p.source.gid = "G1:AB"; }},
        {"sink gid", [](BreakpointPair& p) { p.sink.gid = "G2:C"; }},
        {"reversed", [](BreakpointPair& p) { p.reversed = true; }},
        {"weight_compare", [](BreakpointPair& p) { p.weight_compare = WeightOrder::Greater; }},
        {"sa", [](BreakpointPair& p) { p.sa = 2; }},
        {"class: none first", [](BreakpointPair& p) { p.readthrough = AlignmentClass::Overlap; }},
        // a tid decides before a later strand or position
        {"tid beats pos",
         [](BreakpointPair& p) {
             // Source pos drops to 0, which alone would make b less, so the expected greater shows
             // tid is compared first; strand true matches the default the debug form shows.
             p.source.tid = 1;
             p.source.pos = 0;
             p.source.strand = true;
         }},
    };
    for (const auto& c : cases) {
        const BreakpointPair a = base_pair();
        BreakpointPair b = base_pair();
        c.make_greater(b);
        EXPECT_EQ(BreakpointPair::compare(a, b), std::strong_ordering::less) << c.what;
        EXPECT_EQ(BreakpointPair::compare(b, a), std::strong_ordering::greater) << c.what;
    }
    BreakpointPair overlap = base_pair(), trans_splicing = base_pair();
    overlap.readthrough = AlignmentClass::Overlap;
    trans_splicing.readthrough = AlignmentClass::PotentialTransSplicing;
    // Among classes, Overlap sorts before PotentialTransSplicing.
    EXPECT_EQ(BreakpointPair::compare(overlap, trans_splicing), std::strong_ordering::less);
}

TEST(BreakpointPairCompare, IgnoresNamesIdsFlagsQualitiesAndCounts) {
    const BreakpointPair a = base_pair();
    BreakpointPair b = base_pair();
    // The name is ignored although tid is compared, so pairs order by reference index, not by
    // name; transcript ids, flags, quality lists and counts are ignored too.
    b.source.rname = "other";
    b.source.transcript_id = 99;
    b.sink.flag = 16;
    b.mapqs_before = std::vector<std::uint8_t>{1};
    b.identities_after = std::vector<float>{0.5f};
    b.total_transcript_count = 12;
    EXPECT_EQ(BreakpointPair::compare(a, b), std::strong_ordering::equal);
}

TEST(BreakpointPairClone, IsIndependentAndKeepsAbsentLists) {
    BreakpointPair p = base_pair();
    p.mapqs_after = std::vector<std::uint8_t>{60, 20};
    BreakpointPair copy = p.clone();
    EXPECT_EQ(copy, p);
    // mapqs_before was never set, and the clone keeps it absent instead of turning it into an
    // empty list.
    EXPECT_FALSE(copy.mapqs_before.has_value());
    // Changing the copy's list and gid leaves the original untouched, so the clone shares no
    // storage with it.
    copy.mapqs_after = std::vector<std::uint8_t>{1};
    copy.source.gid = "G1:Ax";
    EXPECT_EQ(p.mapqs_after, (std::vector<std::uint8_t>{60, 20}));
    EXPECT_EQ(p.source.gid, "G1:A");
}

TEST(BreakpointDebugForm, ListsEveryFieldInOrder) {
    BreakpointPair p = base_pair();
    p.weight_compare = WeightOrder::Greater;
    p.sa = 2;
    p.mapqs_before = std::vector<std::uint8_t>{60};
    p.mapqs_after = std::vector<std::uint8_t>{60, 20};
    p.identities_before = std::vector<float>{0.99f};
    p.identities_after = std::vector<float>{1.0f, 0.95f};
    p.total_transcript_count = 4;
    // Designated initializers must follow declaration order, and base_pair puts tid after
    // transcript_id; the debug form still prints tid second, so the printed order is set by the
    // formatter, not by the struct layout.
    EXPECT_EQ(
        util::debug_string(p.source),
        R"(Breakpoint { rname: "chr1", tid: 0, gid: "G1:A", pos: 1500, transcript_id: 7, flag: 9, strand: true })");
    EXPECT_EQ(
        util::debug_string(p),
        R"(BreakpointPair { source: Breakpoint { rname: "chr1", tid: 0, gid: "G1:A", pos: 1500, transcript_id: 7, )"
        R"(flag: 9, strand: true }, sink: Breakpoint { rname: "chr2", tid: 1, gid: "G2:B", pos: 300, )"
        R"(transcript_id: 7, flag: 1, strand: true }, reversed: false, weight_compare: Greater, sa: 2, )"
        R"(readthrough: None, mapqs_before: Some([60]), mapqs_after: Some([60, 20]), )"
        R"(identities_before: Some([0.99]), identities_after: Some([1.0, 0.95]), total_transcript_count: 4 })");
    p.readthrough = AlignmentClass::SenseAntisense;
    EXPECT_NE(util::debug_string(p).find("readthrough: Some(SenseAntisense)"), std::string::npos);
    // An empty list of pairs prints as "[]".
    std::vector<BreakpointPair> none;
    EXPECT_EQ(util::debug_string(none), "[]");
}

}  // namespace
}  // namespace tessaly::types
