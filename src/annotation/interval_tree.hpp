#pragma once
// An interval tree over the closed ranges of annotation nodes: the nodes stay
// where they were given, and a compact array of their positions, sorted by
// `types::inode_cmp` (so by start within a region), carries the tree: a
// balanced binary tree laid over it by index (the middle of each range is
// the parent of its halves), every entry holding the greatest `last` of its
// subtree and the index of its node. The query walks the tree in order, so it
// yields hits in ascending `types::inode_cmp` order: the same order every run.
// The tree is never changed after it is built; queries take no lock and
// allocate nothing beyond the list they return.
//
// The trees of one annotation share one node array and one walk array, each
// tree a slice of the walk array. Sorting only the compact entries, not the
// nodes, keeps building cheap; the walk reads 24 bytes an entry, several
// entries a cache line, and touches a whole node only when it reports it.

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
    // The node of rank `rank` (0 <= rank < size()) in `types::inode_cmp` order.
    [[nodiscard]] const types::INode& node(std::size_t rank) const {
        return storage_->nodes[storage_->walk[begin_ + rank].node];
    }
    // Calls `visit(index, node)` for every node, in `types::inode_cmp` order;
    // `index` is the node's position in the list given to `build_regions`.
    template <class Visitor>
    void for_each_node(Visitor&& visit) const {
        for (std::size_t i = begin_; i < end_; ++i) {
            const std::uint32_t index = storage_->walk[i].node;
            visit(index, storage_->nodes[index]);
        }
    }

    // Orders `nodes` stably by `types::inode_cmp` (region by region, regions
    // in the order of `region_of`, which gives each node's region number) and
    // links one tree per region; the nodes themselves are not moved. Returns
    // the trees in region number order.
    [[nodiscard]] static std::vector<IntervalTree> build_regions(std::vector<types::INode> nodes,
                                                                 const std::vector<std::uint32_t>& region_of,
                                                                 std::size_t region_count);

private:
    static constexpr std::uint32_t NO_LINK = std::numeric_limits<std::uint32_t>::max();
    // Deep enough for any balanced tree indexable by 32 bits.
    static constexpr std::size_t MAX_DEPTH = 32;

    // What the walk needs of one node, in sorted order.
    struct WalkNode {
        std::int32_t first;
        std::int32_t last;
        std::int32_t max_last;
        std::uint32_t left;   // NO_LINK when absent
        std::uint32_t right;  // NO_LINK when absent
        std::uint32_t node;   // index into the nodes
    };

    struct Storage {
        std::vector<types::INode> nodes;  // in the order given
        std::vector<WalkNode> walk;       // in sorted order, region after region
    };

    // Links walk[lo, hi) as a balanced subtree rooted at its middle; returns the root.
    static std::uint32_t link_subtree(std::vector<WalkNode>& walk, std::uint32_t lo, std::uint32_t hi);

    IntervalTree(std::shared_ptr<const Storage> storage, std::size_t begin, std::size_t end, std::uint32_t root)
        : storage_(std::move(storage)), begin_(begin), end_(end), root_(root) {}

    // Child links are indices into the whole shared walk array.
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
            // The right subtree comes after the left one and this node: start
            // loading its root now, so that the cache miss overlaps the walk.
            if (walk[current].right != NO_LINK) __builtin_prefetch(&walk[walk[current].right]);
            current = walk[current].left;
        }
        if (depth == 0) return;
        const std::uint32_t index = stack[--depth];
        const WalkNode& node = walk[index];
        if (node.first > last) {
            // Everything still on the stack lies further right: done.
            return;
        }
        if (node.last >= first) visit(nodes[node.node]);
        current = node.right;
    }
}

}  // namespace tessaly::annotation
