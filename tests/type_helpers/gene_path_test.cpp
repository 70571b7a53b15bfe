/*
 * Checks how a read's blocks become a gene path and how resolve_gene_path picks one path for a
 * group of breakpoint pairs. Reads builds one transcript and one pair per label list, and chosen
 * runs the resolution on them and returns the result as strings. The cases fix the choice rules:
 * paths contained in another drop out, then most pairs wins, then fewest genes, then the last in
 * ascending path order. Further cases fix the debug and trace messages and the stop errors for an
 * empty group or a pair that points past the transcript list.
 */
#include "type_helpers/gene_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/event_fixture.hpp"
#include "util/stop.hpp"

namespace tessaly::type_helpers {
namespace {

using Labels = std::vector<std::string>;

// One pair per read; read i has the labels of reads[i].
struct Reads {
    std::vector<transcript::Transcript> transcripts;
    std::vector<types::BreakpointPair> pairs;

    // Each pair is made before its transcript is pushed, so transcripts.size() is the index the
    // new transcript gets, and the read name is "r" followed by that index.
    explicit Reads(const std::vector<Labels>& reads) {
        for (const Labels& labels : reads) {
            pairs.push_back(test::event_pair(transcripts.size()));
            transcripts.push_back(test::labelled_transcript("r" + std::to_string(transcripts.size()), labels));
        }
    }
};

// `count` reads with the same labels.
std::vector<Labels> times(int count, const Labels& labels) { return std::vector<Labels>(count, labels); }

// Lets cases be written as sums of runs: times(3, {A, B}) + times(1, {A, B, C}) gives four label
// lists.
std::vector<Labels> operator+(std::vector<Labels> a, const std::vector<Labels>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> chosen(const std::vector<Labels>& reads) {
    const Reads data(reads);
    // PairRefs holds pointers into data.pairs, and data stays alive until the call returns.
    const GenePath path = resolve_gene_path(types::PairRefs::to(data.pairs), data.transcripts);
    return {path.begin(), path.end()};
}

TEST(GenePath, KeepsEachGeneIdAtItsFirstBlock) {
    const auto read = test::labelled_transcript("r", {"G1:A", "G2:B", "G1:A", "N/A", "C"});
    // Paths keep gene ids, the text before the first colon, and a repeated id keeps only its first
    // place, so the second "G1:A" drops out; "N/A" and "C", which have no colon, stay whole.
    EXPECT_EQ(gene_path(read), (GenePath{"G1", "G2", "N/A", "C"}));
}

TEST(GenePath, ContainmentIsInOrderWithGaps) {
    struct Case {
        GenePath inner;
        GenePath outer;
        bool contained;
    };
    // inner must appear in outer as a subsequence: order must hold, gaps are allowed, each element
    // of outer matches at most once, so [A, A] is not in [A], and the empty path is in [A].
    for (const Case& c : std::vector<Case>{
             {{"A", "C"}, {"A", "B", "C"}, true},
             {{"A", "B"}, {"A", "B", "C"}, true},
             {{"B", "A"}, {"A", "B"}, false},
             {{"A", "B", "C"}, {"A", "B"}, false},
             {{"A", "A"}, {"A"}, false},
             {{}, {"A"}, true},
         }) {
        EXPECT_EQ(path_contained_in(c.inner, c.outer), c.contained)
            << ::testing::PrintToString(c.inner) << " in " << ::testing::PrintToString(c.outer);
    }
}

TEST(ResolveGenePath, ChoosesTheRepresentativePath) {
    struct Case {
        const char* what;
        std::vector<Labels> reads;
        std::vector<std::string> expected;
    };
    // Labels have no colon, so they pass into paths unchanged. In "marks are decided before
    // removal", [A, B] and [A, B, C] are each contained in a longer path and are marked from the
    // full set before any goes, leaving [A, B, C, D]. In "then fewest genes", both paths have two
    // pairs and [A, B] wins with two genes against three.
    const std::vector<Case> cases = {
        {"one path", times(3, {"A", "B"}), {"A", "B"}},
        {"a path contained in a longer one goes", times(3, {"A", "B"}) + times(1, {"A", "B", "C"}), {"A", "B", "C"}},
        {"genes between are allowed", times(1, {"A", "C"}) + times(1, {"A", "B", "C"}), {"A", "B", "C"}},
        {"marks are decided before removal",
         times(1, {"A", "B"}) + times(1, {"A", "B", "C"}) + times(1, {"A", "B", "C", "D"}),
         {"A", "B", "C", "D"}},
        {"most pairs wins", times(2, {"A", "B"}) + times(3, {"B", "A"}), {"B", "A"}},
        {"then fewest genes", times(2, {"A", "B"}) + times(2, {"C", "D", "E"}), {"A", "B"}},
        {"a repeated gene counts once", times(1, {"A", "B", "A"}) + times(2, {"B", "A", "C"}), {"B", "A", "C"}},
        // Full ties: the last in ascending path order, whatever order the reads come in.
        {"tie, in order", times(2, {"A", "B"}) + times(2, {"C", "D"}), {"C", "D"}},
        {"tie, reversed", times(2, {"C", "D"}) + times(2, {"A", "B"}), {"C", "D"}},
        // [A] (contained), [A, B], [C, D]: the last entry, [C, D], fills the
        // first place, which leaves [A, B] last.
        {"swap removal reorders the tie", times(1, {"A"}) + times(2, {"A", "B"}) + times(2, {"C", "D"}), {"A", "B"}},
    };
    for (const Case& c : cases) EXPECT_EQ(chosen(c.reads), c.expected) << c.what;
}

TEST(ResolveGenePath, LogsThePathsItWeighs) {
    const auto reads = times(3, {"A", "B"}) + times(1, {"A", "B", "C"});
    const std::string debug = test::logged(logging::Level::Debug, [&] { (void)chosen(reads); });
    // At Debug level the weighed paths are listed with their pair counts in first-seen order, and
    // the containment outcome reports the surviving map.
    EXPECT_NE(debug.find("DEBUG tessaly::type_helpers] Gene name paths: [([\"A\", \"B\"], 3), ([\"A\", \"B\", \"C\"], "
                         "1)]. Number of paths: 2."),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("Resolved: paths were all substrings of each other besides one's self. Paths: "
                         "{[\"A\", \"B\"]: 3, [\"A\", \"B\", \"C\"]: 1}"),
              std::string::npos)
        << debug;
    // The per-set listing does not appear at Debug level.
    EXPECT_EQ(debug.find("Sets:"), std::string::npos);

    // With a single distinct path, the Trace log shows the sets but not the "Gene name paths"
    // message.
    const std::string trace = test::logged(logging::Level::Trace, [&] { (void)chosen(times(2, {"A", "B"})); });
    EXPECT_NE(trace.find("TRACE tessaly::type_helpers] Sets: {[\"A\", \"B\"]: 2}"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Gene name paths"), std::string::npos);

    const std::string tied = test::logged(logging::Level::Debug, [&] {
        (void)chosen(times(2, {"C", "D"}) + times(2, {"A", "B"}));
    });
    // The reads came as [C, D] first, yet the list is in ascending path order, which is why a full
    // tie ends on the same path whatever order the reads arrive in.
    EXPECT_NE(tied.find("Transcripts for resolving: [([\"A\", \"B\"], 2), ([\"C\", \"D\"], 2)]"), std::string::npos)
        << tied;
}

TEST(ResolveGenePath, StopsOnBrokenInvariants) {
    const Reads none({});
    // The inner try checks the exact message and then rethrows, so both the error type and its
    // text are tested.
    EXPECT_THROW(
        {
            try {
                (void)resolve_gene_path(types::PairRefs::to(none.pairs), none.transcripts);
            } catch (const util::StopError& e) {
                EXPECT_STREQ(e.what(), "Breakpoint pair group is empty");
                throw;
            }
        },
        util::StopError);

    Reads one({{"A"}});
    // Only the source's transcript_id is moved past the single transcript; the message names both
    // the index and the list size.
    one.pairs[0].source.transcript_id = 5;
    try {
        (void)resolve_gene_path(types::PairRefs::to(one.pairs), one.transcripts);
        FAIL() << "no stop";
    } catch (const util::StopError& e) {
        EXPECT_STREQ(e.what(), "Transcript index 5 is outside the transcript list of 1 entries");
    }
}

}  // namespace
}  // namespace tessaly::type_helpers
