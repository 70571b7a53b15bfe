#pragma once
// The steps of novel exon clustering that work on the segment set: every
// segment becomes a node labelled with the annotated gene it overlaps most,
// gathered per reference and strand; once the nodes are swept into clusters,
// every segment takes its cluster's number.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "annotation/annotation.hpp"
#include "ivlclust/cluster.hpp"
#include "ivlclust/cluster_inode.hpp"
#include "types/annotation_records.hpp"
#include "unannotated/aligned_segment_multiset.hpp"

namespace tessaly::unannotated {

// The nodes of every segment, region after region, and each region's share
// of them. One array, on huge pages where the system has them: the nodes of
// a run are as many as its distinct segments, and on some virtual machines
// touching that much memory page by page costs more than building the nodes.
struct RegionNodes {
    std::vector<ivlclust::ClusterINode> nodes;
    std::unordered_map<types::ReferenceRegion, std::span<ivlclust::ClusterINode>, types::ReferenceRegionHash,
                       types::ReferenceRegionEqual>
        regions;
};
// Regions and clusters are keyed by name, so a name that the header lists
// twice would mix two references: it stops the run, naming the reference.
void stop_on_repeated_names(const std::vector<std::string>& names);

// The name of the segment's reference; stops when the header has no
// reference of that index.
[[nodiscard]] const std::string& reference_name(const std::vector<std::string>& names, const AlignedSegment& segment);

// One node per segment, node i for the segment at place i of
// `sorted_segments` (sorted first when absent), which keeps the nodes of one
// region together and in `types::inode_cmp` order. A node takes the id of
// the "gene" hit that overlaps the segment most ("N/A" without one). Stops on
// a segment that reaches position 2^31, beyond the nodes' 32-bit positions.
[[nodiscard]] RegionNodes novel_exon_nodes(AlignedSegmentMultiSet& set, const std::vector<std::string>& names,
                                           const annotation::Annotation& annotation);

// Sets `cluster_id` of every segment to that of its node, once the nodes of
// `novel_exon_nodes` are swept into clusters.
void assign_cluster_ids(AlignedSegmentMultiSet& set, std::span<const ivlclust::ClusterINode> nodes);

}  // namespace tessaly::unannotated
