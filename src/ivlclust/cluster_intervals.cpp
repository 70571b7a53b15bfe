#include "ivlclust/cluster_intervals.hpp"

#include <algorithm>
#include <string_view>

#include "logging/logger.hpp"
#include "util/debug_form.hpp"

namespace tessaly::ivlclust {

namespace {

constexpr std::string_view LOG_TARGET = "tessaly::ivlclust";

// The exclusive end of a node; positions stay below 2^31, so it cannot wrap.
std::int32_t end_of(const ivlclust::ClusterINode& node) { return node.inode.last + 1; }

ivlclust::Cluster open_cluster(const ivlclust::ClusterINode& node, std::size_t id) {
    ivlclust::Cluster cluster;
    cluster.constituents.push_back(types::Interval::from_inode(node.inode));
    cluster.rname = node.inode.metadata.rname;
    cluster.strand = node.inode.metadata.strand;
    cluster.start = node.inode.first;
    cluster.stop = end_of(node);
    cluster.id = static_cast<std::int32_t>(id);
    return cluster;
}

}  // namespace

void cluster_intervals(const types::ReferenceRegion& region,
                       std::span<ivlclust::ClusterINode> nodes,
                       std::vector<ivlclust::Cluster>& result) {
    if (nodes.empty()) return;
    ivlclust::Cluster current = open_cluster(nodes.front(), result.size());
    TLOG_TRACE("ASC: starting cluster {} with node {}", current.id, nodes.front().format());
    nodes.front().cluster_id = current.id;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        ivlclust::ClusterINode& node = nodes[i];
        const std::int32_t overlap =
            std::min(current.stop, end_of(node)) - std::max(current.start, node.inode.first);
        if (overlap <= 0) {
            node.cluster_id = static_cast<std::int32_t>(result.size() + 1);
            result.push_back(std::move(current));
            current = open_cluster(node, result.size());
            continue;
        }
        TLOG_TRACE("ASC: Overlap between {} and {}: {} assigning to cluster",
                   util::debug_string(node), util::debug_string(current), overlap);
        node.cluster_id = current.id;
        current.stop = std::max(current.stop, end_of(node));
        current.constituents.push_back(types::Interval::from_inode(node.inode));
    }
    TLOG_TRACE("ASC: closing final cluster {} for {} with last node {}", current.id,
               util::debug_string(region), nodes.back().format());
    result.push_back(std::move(current));
}

}  // namespace tessaly::ivlclust
