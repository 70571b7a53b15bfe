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
//
// The walk reads only positions and links, which in `types::INode` sit on
// both sides of the large metadata block. It therefore runs on a compact copy
// of them (20 bytes a node, several nodes per cache line) and touches a whole
// node only when it reports it.

#include <cstddef>
#include <cstdint>
#include <limits>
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
        return storage_ ? std::span<const types::INode>(storage_->nodes.data() + begin_, size())
                        : std::span<const types::INode>();
    }

    // Sorts `nodes` stably by `types::inode_cmp` (region by region, regions in
    // the order of `region_of`, which gives each node's region number) and
    // links one tree per region. Returns the trees in region number order.
    [[nodiscard]] static std::vector<IntervalTree> build_regions(std::vector<types::INode> nodes,
                                                                 const std::vector<std::uint32_t>& region_of,
                                                                 std::size_t region_count);

private:
    static constexpr std::uint32_t NO_LINK = std::numeric_limits<std::uint32_t>::max();
    // Deep enough for any balanced tree indexable by 32 bits.
    static constexpr std::size_t MAX_DEPTH = 32;

    // What the walk needs of the node at the same index.
    struct WalkNode {
        std::int32_t first;
        std::int32_t last;
        std::int32_t max_last;
        std::uint32_t left;   // NO_LINK when absent
        std::uint32_t right;  // NO_LINK when absent
    };

    struct Storage {
        std::vector<types::INode> nodes;
        std::vector<WalkNode> walk;
    };

    [[nodiscard]] static std::uint32_t narrow_link(std::size_t link);
    [[nodiscard]] static std::vector<WalkNode> walk_nodes(const std::vector<types::INode>& nodes);

    IntervalTree(std::shared_ptr<const Storage> storage, std::size_t begin, std::size_t end, std::uint32_t root)
        : storage_(std::move(storage)), begin_(begin), end_(end), root_(root) {}

    // Child links are indices into the whole shared arrays.
    std::shared_ptr<const Storage> storage_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint32_t root_ = NO_LINK;
};

template <class Visitor>
void IntervalTree::visit_overlapping(std::int64_t first, std::int64_t last, Visitor&& visit) const {
    if (root_ == NO_LINK) return;
    const WalkNode* walk = storage_->walk.data();
    const types::INode* nodes = storage_->nodes.data();
    // In-order walk with an explicit stack. A subtree is entered only when its
    // greatest `last` reaches `first`; nodes right of one that starts after
    // `last` start after it too and are cut off.
    std::uint32_t stack[MAX_DEPTH];
    std::size_t depth = 0;
    std::uint32_t current = root_;
    while (current != NO_LINK || depth > 0) {
        while (current != NO_LINK && walk[current].max_last >= first) {
            stack[depth++] = current;
            current = walk[current].left;
        }
        if (depth == 0) return;
        const std::uint32_t index = stack[--depth];
        const WalkNode& node = walk[index];
        if (node.first > last) {
            // Everything still on the stack lies further right: done.
            return;
        }
        if (node.last >= first) visit(nodes[index]);
        current = node.right;
    }
}

}  // namespace tessaly::annotation
