#pragma once
// Breakpoint pairs, groups and transcripts built by hand for the grouping tests.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/settings.hpp"
#include "cluster/breakpoint_pair_group.hpp"
#include "cluster/coordinate_clustering.hpp"
#include "support/group_pairs.hpp"
#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"
#include "types/pair_sort.hpp"

namespace tessaly::cluster::test {

// A pair chr1+ -> chr2+ labelled G1:A -> G2:B by default, of transcript 0.
struct PairSpec {
    std::int64_t source_pos = 1000;
    std::int64_t sink_pos = 5000;
    std::uint64_t transcript = 0;
    std::string source_gid = "G1:A";
    std::string sink_gid = "G2:B";
    std::int32_t source_tid = 0;
    bool source_strand = true;
    std::int32_t sink_tid = 1;
    bool sink_strand = true;
};

// One side on reference "chr{tid + 1}".
inline types::Breakpoint make_side(std::int32_t tid, const std::string& gid, std::int64_t pos, std::uint64_t transcript,
                                   bool strand) {
    return {.rname = "chr" + std::to_string(tid + 1),
            .gid = gid,
            .pos = pos,
            .transcript_id = transcript,
            .tid = tid,
            .flag = 1,
            .strand = strand};
}

inline types::BreakpointPair make_pair(const PairSpec& spec) {
    types::BreakpointPair pair;
    pair.source = make_side(spec.source_tid, spec.source_gid, spec.source_pos, spec.transcript, spec.source_strand);
    pair.sink = make_side(spec.sink_tid, spec.sink_gid, spec.sink_pos, spec.transcript, spec.sink_strand);
    return pair;
}

// A pair at these positions, otherwise the defaults.
inline types::BreakpointPair at(std::int64_t source_pos, std::int64_t sink_pos, std::uint64_t transcript = 0) {
    return make_pair({.source_pos = source_pos, .sink_pos = sink_pos, .transcript = transcript});
}

// Pairs numbered by their place in `specs` (as transcript ids), then sorted
// into the pair order unless `keep_order`.
inline std::vector<types::BreakpointPair> numbered(std::vector<PairSpec> specs, bool keep_order = false) {
    std::vector<types::BreakpointPair> pairs;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        specs[i].transcript = i;
        pairs.push_back(make_pair(specs[i]));
    }
    return keep_order ? pairs : types::sort_pairs(std::move(pairs));
}

using tessaly::test::edit;
using tessaly::test::edit_all;
using tessaly::test::refs;

inline BreakpointPairGroup group_of(std::vector<types::BreakpointPair> pairs, std::int64_t id = 0) {
    return BreakpointPairGroup{refs(std::move(pairs)), id};
}

// A read named `name` with one block per label.
inline transcript::Transcript read_with(std::string name, std::initializer_list<const char*> labels) {
    transcript::Transcript t;
    t.name = std::move(name);
    for (const char* label : labels) {
        types::Interval block;
        block.gid = label;
        t.intervals.push_back(std::move(block));
    }
    return t;
}

inline SharedSettings settings_with(std::int32_t distance = 500, std::uint64_t threads = 4, bool gene_centric = false) {
    auto settings = std::make_shared<cli::Settings>();
    settings->breakpoint_group_distance = distance;
    settings->threads = threads;
    settings->gene_centric_clustering = gene_centric;
    return settings;
}

// Pairs spread over hundreds of contig pairs, both strands and many label
// pairs, with chains, gaps and label changes.
inline std::vector<types::BreakpointPair> varied_pairs(std::size_t count) {
    std::vector<PairSpec> specs;
    for (std::size_t i = 0; i < count; ++i) {
        const auto n = static_cast<std::int64_t>(i);
        specs.push_back({.source_pos = (n * 7919) % 20000,
                         .sink_pos = (n * 104729) % 3000,
                         .source_gid = "G" + std::to_string(n % 97) + ":A",
                         .sink_gid = "H" + std::to_string(n % 13) + ":B",
                         .source_tid = static_cast<std::int32_t>(n % 300),
                         .source_strand = n % 7 != 0,
                         .sink_tid = static_cast<std::int32_t>(n % 3)});
    }
    return numbered(std::move(specs));
}

using Members = std::vector<std::vector<std::uint64_t>>;

// The transcript ids of each group's pairs, group by group: a compact
// picture of a grouping when every pair has its own id.
inline Members members(const std::vector<BreakpointPairGroup>& groups) {
    Members out;
    for (const auto& group : groups) {
        auto& ids = out.emplace_back();
        for (const auto& pair : group.pairs) ids.push_back(pair.source.transcript_id);
    }
    return out;
}

}  // namespace tessaly::cluster::test
