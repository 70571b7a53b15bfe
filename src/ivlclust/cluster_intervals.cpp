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

ivlclust::Cluster open_cluster(const ivlclust::ClusterINode& node, std::size_t id, std::size_t size) {
    ivlclust::Cluster cluster;
    cluster.constituents.reserve(size);
    cluster.constituents.push_back(types::Interval::from_inode(node.inode));
    cluster.rname = node.inode.metadata.rname;
    cluster.strand = node.inode.metadata.strand;
    cluster.start = node.inode.first;
    cluster.stop = end_of(node);
    cluster.id = static_cast<std::int32_t>(id);
    return cluster;
}

// The bases that `node` shares with the cluster from `start` to `stop`
// (exclusive); 0 or less when it does not join it.
std::int32_t overlap_with(std::int32_t start, std::int32_t stop, const ivlclust::ClusterINode& node) {
    return std::min(stop, end_of(node)) - std::max(start, node.inode.first);
}

// The number of nodes of each cluster, in order: a first pass of the sweep,
// so that every cluster's list of constituents is made once at its size.
std::vector<std::size_t> cluster_sizes(std::span<const ivlclust::ClusterINode> nodes) {
    std::vector<std::size_t> sizes{1};
    std::int32_t start = nodes.front().inode.first;
    std::int32_t stop = end_of(nodes.front());
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        if (overlap_with(start, stop, nodes[i]) <= 0) {
            sizes.push_back(1);
            start = nodes[i].inode.first;
            stop = end_of(nodes[i]);
            continue;
        }
        ++sizes.back();
        stop = std::max(stop, end_of(nodes[i]));
    }
    return sizes;
}

}  // namespace

void cluster_intervals(const types::ReferenceRegion& region, std::span<ivlclust::ClusterINode> nodes,
                       std::vector<ivlclust::Cluster>& result) {
    if (nodes.empty()) return;
    const std::vector<std::size_t> sizes = cluster_sizes(nodes);
    std::size_t next_size = 0;
    ivlclust::Cluster current = open_cluster(nodes.front(), result.size(), sizes[next_size++]);
    TLOG_TRACE("ASC: starting cluster {} with node {}", current.id, nodes.front().format());
    nodes.front().cluster_id = current.id;
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        ivlclust::ClusterINode& node = nodes[i];
        const std::int32_t overlap = overlap_with(current.start, current.stop, node);
        if (overlap <= 0) {
            node.cluster_id = static_cast<std::int32_t>(result.size() + 1);
            result.push_back(std::move(current));
            current = open_cluster(node, result.size(), sizes[next_size++]);
            continue;
        }
        TLOG_TRACE("ASC: Overlap between {} and {}: {} assigning to cluster", util::debug_string(node),
                   util::debug_string(current), overlap);
        node.cluster_id = current.id;
        current.stop = std::max(current.stop, end_of(node));
        current.constituents.push_back(types::Interval::from_inode(node.inode));
    }
    TLOG_TRACE("ASC: closing final cluster {} for {} with last node {}", current.id, util::debug_string(region),
               nodes.back().format());
    result.push_back(std::move(current));
}

}  // namespace tessaly::ivlclust
