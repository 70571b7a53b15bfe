#pragma once
// Segment sets built by hand for the novel exon tests, and their clusters
// as the lines of the clusters file.

#include <fmt/format.h>

#include <string>
#include <vector>

#include "ivlclust/cluster.hpp"
#include "unannotated/aligned_segment_multiset.hpp"

namespace tessaly::test {

// One occurrence of every segment, read names r0, r1, ... in list order.
inline unannotated::AlignedSegmentMultiSet segment_set(const std::vector<unannotated::AlignedSegment>& segments) {
    unannotated::AlignedSegmentMultiSet set;
    for (std::size_t i = 0; i < segments.size(); ++i) (void)set.insert(segments[i], fmt::format("r{}", i));
    return set;
}

inline std::vector<std::string> cluster_lines(const std::vector<ivlclust::Cluster>& clusters) {
    std::vector<std::string> lines;
    for (const auto& cluster : clusters) lines.push_back(cluster.format());
    return lines;
}

}  // namespace tessaly::test
