#pragma once
// An interval tree over the closed ranges of annotation nodes, stored in one
// array: the nodes sorted by `types::inode_cmp` (so by start within a region),
// with a balanced binary tree laid over them by index (the middle of each
// range is the parent of its halves) and every node carrying the greatest
// `last` of its subtree. The query walks the tree in order, so it yields hits
// in ascending `types::inode_cmp` order: the same order every run. The tree is
// never changed after it is built; queries take no lock and allocate nothing
// beyond the list they return.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "types/annotation_records.hpp"

namespace tessaly::annotation {

class IntervalTree {
public:
    IntervalTree() = default;
    // Takes the nodes over; their order does not matter.
    explicit IntervalTree(std::vector<types::INode> nodes);

    // Calls `visit(node)` for every node whose closed range shares at least one
    // position with `first`..`last`, in ascending `types::inode_cmp` order.
    // The bounds are 64-bit so that callers can form them without wrapping.
    template <class Visitor>
    void visit_overlapping(std::int64_t first, std::int64_t last, Visitor&& visit) const;

    // Copies of the nodes `visit_overlapping` visits, in the same order.
    [[nodiscard]] std::vector<types::INode> find_overlapping(std::int64_t first, std::int64_t last) const;

    [[nodiscard]] std::size_t size() const { return nodes_.size(); }
    [[nodiscard]] bool empty() const { return nodes_.empty(); }
    // The nodes in `types::inode_cmp` order, with their tree bookkeeping.
    [[nodiscard]] std::span<const types::INode> nodes() const { return nodes_; }

private:
    // Deep enough for any tree indexable by std::size_t.
    static constexpr std::size_t MAX_DEPTH = 64;

    std::vector<types::INode> nodes_;
    std::size_t root_ = types::INode::NO_CHILD;
};

template <class Visitor>
void IntervalTree::visit_overlapping(std::int64_t first, std::int64_t last, Visitor&& visit) const {
    // In-order walk with an explicit stack. A subtree is entered only when its
    // greatest `last` reaches `first`; nodes right of one that starts after
    // `last` start after it too and are cut off.
    std::size_t stack[MAX_DEPTH];
    std::size_t depth = 0;
    std::size_t current = root_;
    while (current != types::INode::NO_CHILD || depth > 0) {
        while (current != types::INode::NO_CHILD && nodes_[current].max_last >= first) {
            stack[depth++] = current;
            current = nodes_[current].left;
        }
        if (depth == 0) return;
        const types::INode& node = nodes_[stack[--depth]];
        if (node.first > last) {
            // Everything still on the stack lies further right: done.
            return;
        }
        if (node.last >= first) visit(node);
        current = node.right;
    }
}

}  // namespace tessaly::annotation
