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

// Sorts the nodes stably by `types::inode_cmp`. Small keys (positions and
// index) are sorted and the order is then applied in place, so the sort
// touches no second array of whole nodes and mostly compares integers.
void sort_nodes(std::vector<INode>& nodes) {
    struct Key {
        std::int32_t first;
        std::int32_t last;
        std::size_t index;
    };
    const bool one_region = std::all_of(nodes.begin(), nodes.end(), [&nodes](const INode& n) {
        return n.metadata.strand == nodes.front().metadata.strand && n.metadata.rname == nodes.front().metadata.rname;
    });
    std::vector<Key> keys(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) keys[i] = {nodes[i].first, nodes[i].last, i};
    auto before = [&nodes, one_region](const Key& a, const Key& b) {
        if (!one_region) {
            if (const auto c = types::inode_cmp(nodes[a.index], nodes[b.index]); c != 0) return c < 0;
            return a.index < b.index;
        }
        if (a.first != b.first) return a.first < b.first;
        if (a.last != b.last) return a.last < b.last;
        const auto& ma = nodes[a.index].metadata;
        const auto& mb = nodes[b.index].metadata;
        if (const int c = ma.id.compare(mb.id); c != 0) return c < 0;
        if (const int c = ma.feature.compare(mb.feature); c != 0) return c < 0;
        return a.index < b.index;  // equal nodes keep their input order
    };
    std::sort(keys.begin(), keys.end(), before);
    std::vector<std::size_t> order(nodes.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
    keys = {};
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
