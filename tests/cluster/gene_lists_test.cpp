// The gene ids and gene names of a group, with the number of pairs of each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "support/event_fixture.hpp"

namespace tessaly::cluster {
namespace {

using Labels = std::vector<std::string>;

// One pair per read; the reads have the given block labels.
struct Group {
    std::vector<transcript::Transcript> transcripts;
    BreakpointPairGroup group;

    // Builds one pair per read, in read order.
    explicit Group(const std::vector<Labels>& reads) {
        std::vector<types::BreakpointPair> pairs;
        for (const Labels& labels : reads) {
            // The pair is made from the transcript count before the read is added, so pair i
            // refers to transcript i.
            pairs.push_back(test::event_pair(transcripts.size()));
            transcripts.push_back(test::labelled_transcript("r" + std::to_string(transcripts.size()), labels));
        }
        group.pairs = test::refs(std::move(pairs));
    }
};

TEST(GroupGenes, ListsThePathWithPairCounts) {
    struct Case {
        const char* what;
        std::vector<Labels> reads;
        GeneCounts names;
        GeneCounts ids;
    };
    // Counts are pairs, not blocks. In the contained case A and B get 3 + 1 = 4, and C gets only
    // the 1 pair whose read reaches it. In the merge case S gets 2, one each from X1 and X2, which
    // stand side by side on the read.
    const std::vector<Case> cases = {
        {"one path", {{"GA:A", "GB:B"}, {"GA:A", "GB:B"}}, {{"A", 2}, {"B", 2}}, {{"GA", 2}, {"GB", 2}}},
        {"a contained path adds its pairs to its genes",
         {{"GA:A", "GB:B"}, {"GA:A", "GB:B"}, {"GA:A", "GB:B"}, {"GA:A", "GB:B", "GC:C"}},
         {{"A", 4}, {"B", 4}, {"C", 1}},
         {{"GA", 4}, {"GB", 4}, {"GC", 1}}},
        {"path order, not count order",
         {{"GA:A", "GB:B"}, {"GA:A", "GB:B"}, {"GB:B", "GA:A"}, {"GB:B", "GA:A"}, {"GB:B", "GA:A"}},
         {{"B", 5}, {"A", 5}},
         {{"GB", 5}, {"GA", 5}}},
        {"a gene on two blocks of a read counts once",
         {{"GA:A", "GB:B", "GA:A"}},
         {{"A", 1}, {"B", 1}},
         {{"GA", 1}, {"GB", 1}}},
        {"neighbouring ids of one name merge",
         {{"X1:S", "X2:S", "GB:B"}},
         {{"S", 2}, {"B", 1}},
         {{"X1", 1}, {"X2", 1}, {"GB", 1}}},
        {"equal names apart stay apart",
         {{"X1:S", "GB:B", "X2:S"}},
         {{"S", 1}, {"B", 1}, {"S", 1}},
         {{"X1", 1}, {"GB", 1}, {"X2", 1}}},
        {"labels without a colon are id and name",
         {{"novelexon3", "N/A"}},
         {{"novelexon3", 1}, {"N/A", 1}},
         {{"novelexon3", 1}, {"N/A", 1}}},
        {"an id keeps the name of its first block",
         {{"G1:A", "GB:B"}, {"G1:Z", "GB:B"}},
         {{"A", 2}, {"B", 2}},
         {{"G1", 2}, {"GB", 2}}},
    };
    for (const Case& c : cases) {
        const Group data(c.reads);
        const auto [names, ids] = data.group.gene_names_and_ids(data.transcripts);
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(ids, c.ids) << c.what;
        // gene_ids must give the same ids list as the combined call.
        EXPECT_EQ(data.group.gene_ids(data.transcripts), c.ids) << c.what;
    }
}

TEST(GroupGenes, NoTranscriptsGiveNoGenes) {
    const Group data(std::vector<Labels>{{"GA:A", "GB:B"}});
    // Both lists are empty even though the group holds a pair.
    const auto [names, ids] = data.group.gene_names_and_ids({});
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(ids.empty());
}

TEST(GroupGenes, TracesTheChosenOrder) {
    const Group data({{"GA:A", "GB:B"}, {"GA:A", "GB:B"}, {"GA:A", "GB:B"}, {"GA:A", "GB:B", "GC:C"}});
    // The trace record shows the chosen id order, then each id's pair count, for the
    // contained-path case.
    const std::string trace = test::logged(logging::Level::Trace, [&] { (void)data.group.gene_ids(data.transcripts); });
    EXPECT_NE(trace.find("TRACE tessaly::types] Order: [\"GA\", \"GB\", \"GC\"] with counts = {\"GA\": 4, \"GB\": 4, "
                         "\"GC\": 1}"),
              std::string::npos)
        << trace;
}

}  // namespace
}  // namespace tessaly::cluster
