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

}  // namespace

IntervalTree::IntervalTree(std::vector<INode> nodes) : nodes_(std::move(nodes)) {
    std::stable_sort(nodes_.begin(), nodes_.end(),
                     [](const INode& a, const INode& b) { return types::inode_cmp(a, b) < 0; });
    root_ = link_subtree(nodes_, 0, nodes_.size());
}

std::vector<INode> IntervalTree::find_overlapping(std::int64_t first, std::int64_t last) const {
    std::vector<INode> hits;
    visit_overlapping(first, last, [&hits](const INode& node) { hits.push_back(node); });
    return hits;
}

}  // namespace tessaly::annotation
