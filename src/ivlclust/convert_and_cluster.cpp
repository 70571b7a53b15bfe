// Novel exon clustering from end to end. The set's own steps (nodes, cluster
// numbers) live with the set in unannotated/; the sweep between them is this
// folder's, which is why the set's clustering is defined here.

#include "ivlclust/cluster_intervals.hpp"
#include "unannotated/aligned_segment_multiset.hpp"
#include "unannotated/novel_exon_nodes.hpp"

namespace tessaly::unannotated {

std::vector<Cluster> AlignedSegmentMultiSet::convert_and_cluster(const std::vector<std::string>& names,
                                                                 const annotation::Annotation& annotation) {
    if (data.empty()) return {};
    const ReferenceIndex index = index_reference_names(names);
    RegionNodes regions = novel_exon_nodes(*this, names, annotation);

    std::vector<Cluster> clusters;
    clusters.reserve(regions.size());
    types::ReferenceRegion region;
    for (const std::string& name : names) {
        for (const bool strand : {true, false}) {
            region.update(name, strand);
            const auto nodes = regions.find(region);
            if (nodes != regions.end()) ivlclust::cluster_intervals(region, nodes->second, clusters);
        }
    }
    assign_cluster_ids(*this, clusters, index);
    return clusters;
}

}  // namespace tessaly::unannotated
