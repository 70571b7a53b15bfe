#include "annotation/interval_tree.hpp"

#include <algorithm>
#include <utility>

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

// `types::inode_cmp` for nodes of one reference and strand.
bool before_in_region(const INode& a, const INode& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.last != b.last) return a.last < b.last;
    if (const int c = a.metadata.id.compare(b.metadata.id); c != 0) return c < 0;
    return a.metadata.feature < b.metadata.feature;
}

// Sorts the nodes stably by `types::inode_cmp`. An order of indices is sorted
// and then applied in place, so no second array of whole nodes is needed.
void sort_nodes(std::vector<INode>& nodes) {
    const bool one_region = std::all_of(nodes.begin(), nodes.end(), [&nodes](const INode& n) {
        return n.metadata.strand == nodes.front().metadata.strand && n.metadata.rname == nodes.front().metadata.rname;
    });
    std::vector<std::size_t> order(nodes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (one_region)
        std::stable_sort(order.begin(), order.end(),
                         [&nodes](std::size_t a, std::size_t b) { return before_in_region(nodes[a], nodes[b]); });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&nodes](std::size_t a, std::size_t b) { return types::inode_cmp(nodes[a], nodes[b]) < 0; });
    // Position i takes the node at order[i]: follow each cycle once.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        INode held = std::move(nodes[start]);
        std::size_t target = start;
        for (;;) {
            const std::size_t source = order[target];
            order[target] = target;
            if (source == start) {
                nodes[target] = std::move(held);
                break;
            }
            nodes[target] = std::move(nodes[source]);
            target = source;
        }
    }
}

}  // namespace

IntervalTree::IntervalTree(std::vector<INode> nodes) : nodes_(std::move(nodes)) {
    sort_nodes(nodes_);
    root_ = link_subtree(nodes_, 0, nodes_.size());
}

std::vector<INode> IntervalTree::find_overlapping(std::int64_t first, std::int64_t last) const {
    std::vector<INode> hits;
    visit_overlapping(first, last, [&hits](const INode& node) { hits.push_back(node); });
    return hits;
}

}  // namespace tessaly::annotation
