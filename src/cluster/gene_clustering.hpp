#pragma once
// Gene-centric clustering: breakpoint pairs are first put in buckets by the
// gene labels of their two sides, then every bucket is clustered by
// coordinates on its own; the groups of all buckets are listed in the order
// of their bucket keys and numbered by their place in that list.

#include <cstdint>
#include <string>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "cluster/coordinate_clustering.hpp"
#include "parallel/channel.hpp"

namespace tessaly::cluster {

// The result of one bucket: its key "{source gid}|{sink gid}" and its groups.
struct BreakpointGroupData {
    std::string genes;
    std::vector<BreakpointPairGroup> groups;
};

// The job of one bucket: the places of its pairs in the shared list, ascending.
struct GeneJob {
    parallel::Sender<BreakpointGroupData> sender;
    std::vector<std::uint32_t> positions;
    std::string genes;
    SharedPairs pairs;
    SharedSettings settings;
};

// Clusters `pairs` (in `BreakpointPair::compare` order, fewer than 2^32) by
// gene buckets on a job pool of `threads` workers. The groups come in bucket
// key order (bytewise), each bucket's in coordinate-clustering order, and are
// numbered first_id, first_id + 1, ... in that order: the same on every run
// and at every thread count. Stops (util::StopError) when a job or the
// collector fails: their groups would be missing.
[[nodiscard]] std::vector<BreakpointPairGroup> group_breakpoints_by_genes(const SharedPairs& pairs,
                                                                         SharedSettings settings,
                                                                         std::int64_t first_id = 0);

// The pool job of one bucket: clusters the bucket's pairs by coordinates on
// the calling worker (no pool of its own) and sends its groups.
void cluster_gene_bucket(GeneJob job);

// The collector: receives every bucket's groups until the channel closes,
// orders them by bucket key and numbers them from `first_id`.
[[nodiscard]] std::vector<BreakpointPairGroup> collect_gene_groups(parallel::Receiver<BreakpointGroupData> receiver,
                                                                   std::int64_t first_id = 0);

}  // namespace tessaly::cluster
