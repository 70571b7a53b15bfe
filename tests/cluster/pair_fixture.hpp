#pragma once
// Breakpoint pairs, groups and transcripts built by hand for the grouping tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"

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

inline types::BreakpointPair make_pair(const PairSpec& spec) {
    types::BreakpointPair pair;
    pair.source = types::Breakpoint{"chr" + std::to_string(spec.source_tid + 1), spec.source_tid, spec.source_gid,
                                    spec.source_pos, spec.transcript, 1, spec.source_strand};
    pair.sink = types::Breakpoint{"chr" + std::to_string(spec.sink_tid + 1), spec.sink_tid, spec.sink_gid,
                                  spec.sink_pos, spec.transcript, 1, spec.sink_strand};
    return pair;
}

// A pair at these positions, otherwise the defaults.
inline types::BreakpointPair at(std::int64_t source_pos, std::int64_t sink_pos, std::uint64_t transcript = 0) {
    return make_pair({.source_pos = source_pos, .sink_pos = sink_pos, .transcript = transcript});
}

inline BreakpointPairGroup group_of(std::vector<types::BreakpointPair> pairs, std::int64_t id = 0) {
    return BreakpointPairGroup{std::move(pairs), id};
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

}  // namespace tessaly::cluster::test
