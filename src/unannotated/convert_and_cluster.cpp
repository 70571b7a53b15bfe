// Novel exon clustering from end to end: the segments' nodes, the sweep of
// each region, the cluster numbers written back.

#include "ivlclust/cluster_intervals.hpp"
#include "parallel/huge_pages.hpp"
#include "unannotated/aligned_segment_multiset.hpp"
#include "unannotated/novel_exon_nodes.hpp"

namespace tessaly::unannotated {

std::vector<ivlclust::Cluster> AlignedSegmentMultiSet::convert_and_cluster(const std::vector<std::string>& names,
                                                                           const annotation::Annotation& annotation) {
    if (data.empty()) return {};
    stop_on_repeated_names(names);
    RegionNodes regions = novel_exon_nodes(*this, names, annotation);

    // Room for the most clusters there can be, one per node: the list never
    // moves while it fills, and only the room it fills is ever touched.
    std::vector<ivlclust::Cluster> clusters;
    clusters.reserve(regions.nodes.size());
    parallel::advise_huge_pages(clusters);
    types::ReferenceRegion region;
    for (const std::string& name : names) {
        for (const bool strand : {true, false}) {
            region.update(name, strand);
            const auto nodes = regions.regions.find(region);
            if (nodes != regions.regions.end()) ivlclust::cluster_intervals(region, nodes->second, clusters);
        }
    }
    assign_cluster_ids(*this, regions.nodes);
    return clusters;
}

}  // namespace tessaly::unannotated
