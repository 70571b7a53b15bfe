#pragma once
// Gene-centric clustering: breakpoint pairs are first put in buckets by the
// gene labels of their two sides (the key text "{source gid}|{sink gid}"),
// then every bucket is clustered by coordinates on its own; the groups of all
// buckets are listed in the order of their bucket keys and numbered by their
// place in that list.
//
// The buckets are made by sorting the pairs' places by key text, so that they
// come in key order without a map of texts; jobs take whole runs of buckets
// in that order, and their results are put back in job order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"
#include "cluster/coordinate_clustering.hpp"
#include "parallel/channel.hpp"

namespace tessaly::cluster {

// The buckets of a pair list: the places of its pairs, ordered by bucket key
// (bytewise) and, within a bucket, ascending; bucket k holds
// places[starts[k] .. starts[k + 1]).
struct GeneBuckets {
    std::vector<std::uint32_t> places;
    std::vector<std::size_t> starts;  // one more than there are buckets

    [[nodiscard]] std::size_t size() const { return starts.empty() ? 0 : starts.size() - 1; }
    [[nodiscard]] std::span<const std::uint32_t> bucket(std::size_t k) const {
        return std::span(places).subspan(starts[k], starts[k + 1] - starts[k]);
    }
};

// The bucket key of a pair: "{source gid}|{sink gid}".
[[nodiscard]] std::string gene_bucket_key(const types::BreakpointPair& pair);

// The buckets of `pairs` (fewer than 2^32).
[[nodiscard]] GeneBuckets bucket_by_genes(const types::PairRefs& pairs);

// The message of one job: the groups of its buckets in key order (not yet
// numbered); `job` is the job's place in key order, `genes` the key of its
// first bucket.
struct BreakpointGroupData {
    std::size_t job = 0;
    std::string genes;
    std::vector<BreakpointPairGroup> groups;
};

// The job of buckets [first, last): whole buckets, as one job for every
// bucket would cost more in handing over than clustering most buckets (one
// or two pairs) does.
struct GeneJob {
    parallel::Sender<BreakpointGroupData> sender;
    std::size_t index = 0;
    std::shared_ptr<const GeneBuckets> buckets;
    std::size_t first = 0;
    std::size_t last = 0;
    const types::PairRefs* pairs = nullptr;  // the caller's list, which outlives the job pool
    SharedSettings settings;
};

// Clusters `pairs` (in `BreakpointPair::compare` order, fewer than 2^32) by
// gene buckets on a job pool of `threads` workers. The groups come in bucket
// key order, each bucket's in coordinate-clustering order, and are numbered
// first_id, first_id + 1, ... in that order: the same on every run and at
// every thread count. The groups point into the list `pairs` points into.
// Stops (util::StopError) when a job or the collector fails: their groups
// would be missing.
[[nodiscard]] std::vector<BreakpointPairGroup> group_breakpoints_by_genes(const types::PairRefs& pairs,
                                                                          SharedSettings settings,
                                                                          std::int64_t first_id = 0);

// The pool job: clusters each of its buckets by coordinates on the calling
// worker (no pool of its own) and sends their groups in one message.
void cluster_gene_bucket(GeneJob job);

// The collector: receives every job's groups until the channel closes, puts
// them in job order and numbers them from `first_id`.
[[nodiscard]] std::vector<BreakpointPairGroup> collect_gene_groups(parallel::Receiver<BreakpointGroupData> receiver,
                                                                   std::int64_t first_id = 0);

}  // namespace tessaly::cluster
