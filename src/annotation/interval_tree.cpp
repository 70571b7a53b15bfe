#include "annotation/interval_tree.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "annotation/huge_pages.hpp"
#include "parallel/global_pool.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {
namespace {

using types::INode;

// Makes nodes[lo, hi) a balanced subtree rooted at its middle; returns the root.
std::size_t link_subtree(std::vector<INode>& nodes, std::size_t lo, std::size_t hi) {
    if (lo >= hi) return INode::NO_CHILD;
    const std::size_t mid = lo + (hi - lo) / 2;
    INode& node = nodes[mid];
    node.left = link_subtree(nodes, lo, mid);
    node.right = link_subtree(nodes, mid + 1, hi);
    node.max_last = node.last;
    for (std::size_t child : {node.left, node.right})
        if (child != INode::NO_CHILD) node.max_last = std::max(node.max_last, nodes[child].max_last);
    return mid;
}

// The sort key of a node: region number, then `types::inode_cmp` (within a
// region only positions, id and feature can differ), then the input position.
struct SortKey {
    std::uint32_t region;
    std::int32_t first;
    std::int32_t last;
    std::uint32_t index;  // the node's position in the input
};

// The nodes in the order of `keys`, moved into a new array on the pool.
// Moving them in place instead would follow the permutation's cycles on one
// thread; the second array costs memory only while the move runs.
std::vector<INode> in_key_order(std::vector<INode>&& nodes, const std::vector<SortKey>& keys) {
    std::vector<INode> sorted;
    sorted.reserve(nodes.size());
    detail::prepare_room(sorted);
    sorted.resize(nodes.size());
    parallel::for_each_index(nodes.size(), [&](std::size_t i) { sorted[i] = std::move(nodes[keys[i].index]); });
    nodes = {};
    return sorted;
}

// The keys of the nodes in sorted order; equal nodes keep their input order.
// Keys are small, so comparisons are mostly of integers.
std::vector<SortKey> sorted_keys(const std::vector<INode>& nodes, const std::vector<std::uint32_t>& region_of) {
    if (nodes.size() > std::numeric_limits<std::uint32_t>::max())
        util::stop("Too many annotation records for one annotation");
    std::vector<SortKey> keys;
    keys.reserve(nodes.size());
    detail::prepare_room(keys);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        keys.push_back({region_of[i], nodes[i].first, nodes[i].last, static_cast<std::uint32_t>(i)});
    // Every key is distinct (the index decides last), so an unstable sort
    // gives the same order on every run.
    parallel::parallel_sort_distinct(keys.begin(), keys.end(), [&nodes](const SortKey& a, const SortKey& b) {
        if (a.region != b.region) return a.region < b.region;
        if (a.first != b.first) return a.first < b.first;
        if (a.last != b.last) return a.last < b.last;
        const auto& ma = nodes[a.index].metadata;
        const auto& mb = nodes[b.index].metadata;
        if (const int c = ma.id.compare(mb.id); c != 0) return c < 0;
        if (const int c = ma.feature.compare(mb.feature); c != 0) return c < 0;
        return a.index < b.index;
    });
    return keys;
}

}  // namespace

// Indices fit: `sorted_order` refuses more nodes than 32 bits can count.
std::uint32_t IntervalTree::narrow_link(std::size_t link) {
    return link == INode::NO_CHILD ? NO_LINK : static_cast<std::uint32_t>(link);
}

std::vector<IntervalTree::WalkNode> IntervalTree::walk_nodes(const std::vector<INode>& nodes) {
    std::vector<WalkNode> walk;
    walk.reserve(nodes.size());
    detail::prepare_room(walk);
    for (const INode& node : nodes)
        walk.push_back({node.first, node.last, node.max_last, narrow_link(node.left), narrow_link(node.right)});
    return walk;
}

std::vector<IntervalTree> IntervalTree::build_regions(std::vector<INode> nodes, const std::vector<std::uint32_t>& region_of,
                                                      std::size_t region_count) {
    std::vector<std::size_t> region_end(region_count, 0);
    for (std::uint32_t r : region_of) ++region_end[r];
    for (std::size_t r = 1; r < region_count; ++r) region_end[r] += region_end[r - 1];
    {
        auto keys = sorted_keys(nodes, region_of);
        nodes = in_key_order(std::move(nodes), keys);
    }
    std::vector<std::pair<std::size_t, std::size_t>> slices;  // begin, root
    std::size_t begin = 0;
    for (std::size_t r = 0; r < region_count; ++r) {
        slices.emplace_back(begin, link_subtree(nodes, begin, region_end[r]));
        begin = region_end[r];
    }
    auto storage = std::make_shared<Storage>();
    storage->walk = walk_nodes(nodes);
    storage->nodes = std::move(nodes);
    std::vector<IntervalTree> trees;
    trees.reserve(region_count);
    for (std::size_t r = 0; r < region_count; ++r)
        trees.push_back(IntervalTree(storage, slices[r].first, region_end[r], narrow_link(slices[r].second)));
    return trees;
}

IntervalTree::IntervalTree(std::vector<INode> nodes) {
    if (nodes.empty()) return;
    const std::vector<std::uint32_t> one_region(nodes.size(), 0);
    *this = std::move(build_regions(std::move(nodes), one_region, 1).front());
}

std::vector<INode> IntervalTree::find_overlapping(std::int64_t first, std::int64_t last) const {
    std::vector<INode> hits;
    visit_overlapping(first, last, [&hits](const INode& node) { hits.push_back(node); });
    return hits;
}

}  // namespace tessaly::annotation
