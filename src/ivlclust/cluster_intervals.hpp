#pragma once
// The sweep of novel exon clustering: the nodes of one reference and strand,
// in position order, are joined into clusters of overlapping nodes.

#include <span>
#include <vector>

#include "ivlclust/cluster.hpp"
#include "ivlclust/cluster_inode.hpp"
#include "types/annotation_records.hpp"

namespace tessaly::ivlclust {

// Sweeps `nodes` (one region's, sorted by `types::inode_cmp`) into clusters
// and appends them to `result`, numbered on from its length. Each node joins
// the cluster opened last when they share at least one base, else opens the
// next one; nodes that only touch stay apart, and a node without bases
// (start equal to stop) always stands alone. Sets every node's cluster id.
void cluster_intervals(const types::ReferenceRegion& region, std::span<ivlclust::ClusterINode> nodes,
                       std::vector<ivlclust::Cluster>& result);

}  // namespace tessaly::ivlclust
