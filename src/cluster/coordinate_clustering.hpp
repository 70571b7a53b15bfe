#pragma once
// Coordinate clustering: breakpoint pairs that join the same two references
// on the same strands, lie in one stretch of source positions and within it
// in one stretch of sink positions without a gap wider than the group
// distance, and carry the same gene labels, become one event.
//
// The sorted input is cut into contig-pair runs (equal source and sink tid
// and strand); each run is one job. The result does not depend on the
// thread count: runs come back in input order and are numbered in that order.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cli/settings.hpp"
#include "cluster/breakpoint_pair_group.hpp"
#include "parallel/channel.hpp"
#include "types/breakpoint.hpp"
#include "types/pair_refs.hpp"

namespace tessaly::cluster {

using SharedSettings = std::shared_ptr<const cli::Settings>;
// The pairs of one future group, in their final order.
using SubGroup = types::PairRefs;

// Numbers the groups of every coordinate clustering of the process, so that
// no two events share a number. Starts at 0; never goes back.
extern std::atomic<std::int64_t> ID_COUNTER;

// What makes a contig-pair run: the tid and strand of both sides.
struct ContigPairKey {
    std::int32_t source_tid = 0;
    bool source_strand = true;
    std::int32_t sink_tid = 0;
    bool sink_strand = true;

    [[nodiscard]] static ContigPairKey of(const types::BreakpointPair& pair) {
        return {pair.source.tid, pair.source.strand, pair.sink.tid, pair.sink.strand};
    }
    bool operator==(const ContigPairKey&) const = default;
};

// One share's sub-groups, numbered by the share's place in the input.
struct CoreResult {
    std::int64_t share_index = 0;
    std::vector<SubGroup> subgroups;
};

// The job of one share of a contig-pair run: pairs [start, end) of the list
// (which outlives the job pool), whole source pieces of the run
// [run_start, run_end). The job of a run's first share logs the run.
struct CoreJob {
    parallel::Sender<CoreResult> sender;
    const types::PairRefs* pairs = nullptr;
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t run_start = 0;
    std::size_t run_end = 0;
    std::int64_t share_index = 0;
    ContigPairKey key;
    std::int32_t distance = 0;
};

// Clusters `pairs` (in `BreakpointPair::compare` order) on a job pool of
// `threads` workers and returns the groups in input order, numbered from
// ID_COUNTER in that order; they point into the list `pairs` points into.
// Blocks until done. Stops (util::StopError) when a job or the collector
// fails: their groups would be missing.
[[nodiscard]] std::vector<BreakpointPairGroup> group_breakpoints_core(const types::PairRefs& pairs,
                                                                      SharedSettings settings);

// The pool job of one share of a run: clusters it and sends its sub-groups.
void cluster_contig_pair(CoreJob job);

// The collector: receives every run's result until the channel closes, puts
// them in run order and numbers the groups.
[[nodiscard]] std::vector<BreakpointPairGroup> collect_core_groups(parallel::Receiver<CoreResult> receiver);

// One group per sub-group, in order, numbered consecutively from a block of
// ids taken from ID_COUNTER at once.
[[nodiscard]] std::vector<BreakpointPairGroup> assign_group_ids(std::vector<SubGroup> subgroups);

// Appends to `out` the sub-groups that `group_breakpoints_core` makes of the
// pointed-to pairs (in `BreakpointPair::compare` order), in the same order,
// worked out on the calling thread: for callers that already run as one job
// of a pool. Reorders `pairs` (the pointers, not the pairs).
void cluster_here(std::span<const types::BreakpointPair*> pairs, std::int32_t distance, std::vector<SubGroup>& out);

}  // namespace tessaly::cluster
