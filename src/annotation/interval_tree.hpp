#pragma once
// An interval tree over the closed ranges of annotation nodes, stored in one
// array: the nodes sorted by `types::inode_cmp` (so by start within a region),
// with a balanced binary tree laid over them by index (the middle of each
// range is the parent of its halves) and every node carrying the greatest
// `last` of its subtree. The query walks the tree in order, so it yields hits
// in ascending `types::inode_cmp` order: the same order every run. The tree is
// never changed after it is built; queries take no lock and allocate nothing
// beyond the list they return.
//
// The trees of one annotation share one node array, each tree a slice of it,
// so that building them moves no node a second time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "types/annotation_records.hpp"

namespace tessaly::annotation {

class IntervalTree {
public:
    IntervalTree() = default;
    // Takes over the nodes of one reference and strand; their order does not matter.
    explicit IntervalTree(std::vector<types::INode> nodes);

    // Calls `visit(node)` for every node whose closed range shares at least one
    // position with `first`..`last`, in ascending `types::inode_cmp` order.
    // The bounds are 64-bit so that callers can form them without wrapping.
    template <class Visitor>
    void visit_overlapping(std::int64_t first, std::int64_t last, Visitor&& visit) const;

    // Copies of the nodes `visit_overlapping` visits, in the same order.
    [[nodiscard]] std::vector<types::INode> find_overlapping(std::int64_t first, std::int64_t last) const;

    [[nodiscard]] std::size_t size() const { return end_ - begin_; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // The nodes in `types::inode_cmp` order, with their tree bookkeeping.
    [[nodiscard]] std::span<const types::INode> nodes() const {
        return storage_ ? std::span<const types::INode>(storage_->data() + begin_, size())
                        : std::span<const types::INode>();
    }

    // Sorts `nodes` stably by `types::inode_cmp` (region by region, regions in
    // the order of `region_of`, which gives each node's region number) and
    // links one tree per region. Returns the trees in region number order.
    [[nodiscard]] static std::vector<IntervalTree> build_regions(std::vector<types::INode> nodes,
                                                                 const std::vector<std::uint32_t>& region_of,
                                                                 std::size_t region_count);

private:
    // Deep enough for any tree indexable by std::size_t.
    static constexpr std::size_t MAX_DEPTH = 64;

    IntervalTree(std::shared_ptr<const std::vector<types::INode>> storage, std::size_t begin, std::size_t end,
                 std::size_t root)
        : storage_(std::move(storage)), begin_(begin), end_(end), root_(root) {}

    // Child links are indices into the whole shared array.
    std::shared_ptr<const std::vector<types::INode>> storage_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t root_ = types::INode::NO_CHILD;
};

template <class Visitor>
void IntervalTree::visit_overlapping(std::int64_t first, std::int64_t last, Visitor&& visit) const {
    if (root_ == types::INode::NO_CHILD) return;
    const types::INode* nodes = storage_->data();
    // In-order walk with an explicit stack. A subtree is entered only when its
    // greatest `last` reaches `first`; nodes right of one that starts after
    // `last` start after it too and are cut off.
    std::size_t stack[MAX_DEPTH];
    std::size_t depth = 0;
    std::size_t current = root_;
    while (current != types::INode::NO_CHILD || depth > 0) {
        while (current != types::INode::NO_CHILD && nodes[current].max_last >= first) {
            stack[depth++] = current;
            current = nodes[current].left;
        }
        if (depth == 0) return;
        const types::INode& node = nodes[stack[--depth]];
        if (node.first > last) {
            // Everything still on the stack lies further right: done.
            return;
        }
        if (node.last >= first) visit(node);
        current = node.right;
    }
}

}  // namespace tessaly::annotation
