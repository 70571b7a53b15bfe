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
// nodes, keeps building cheap; the walk reads 16 bytes an entry, four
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
    // lays one tree over each region; the nodes themselves are not moved. Returns
    // the trees in region number order.
    [[nodiscard]] static std::vector<IntervalTree> build_regions(std::vector<types::INode> nodes,
                                                                 const std::vector<std::uint32_t>& region_of,
                                                                 std::size_t region_count);

private:
    // Deep enough for any balanced tree indexable by 32 bits.
    static constexpr std::size_t MAX_DEPTH = 32;
    // Subtrees of at most this many entries are scanned, not walked.
    static constexpr std::uint32_t SCANNED = 16;

    // What the walk needs of one node, in sorted order. The links are implied:
    // the root of entries [lo, hi) is their middle, and its children are the
    // roots of the halves on either side.
    struct WalkNode {
        std::int32_t first;
        std::int32_t last;
        std::int32_t max_last;  // greatest `last` of the subtree this entry is the root of
        std::uint32_t node;     // index into the nodes
    };

    struct Storage {
        std::vector<types::INode> nodes;  // in the order given
        std::vector<WalkNode> walk;       // in sorted order, region after region
    };

    // Fills in `max_last` over walk[lo, hi).
    static void bound_subtree(std::vector<WalkNode>& walk, std::uint32_t lo, std::uint32_t hi);

    IntervalTree(std::shared_ptr<const Storage> storage, std::size_t begin, std::size_t end)
        : storage_(std::move(storage)), begin_(begin), end_(end) {}

    std::shared_ptr<const Storage> storage_;
    std::size_t begin_ = 0;  // this tree's entries of the shared walk array
    std::size_t end_ = 0;
};

template <class Visitor>
void IntervalTree::visit_overlapping(std::int64_t first, std::int64_t last, Visitor&& visit) const {
    if (empty()) return;
    const WalkNode* walk = storage_->walk.data();
    const types::INode* nodes = storage_->nodes.data();
    // In-order walk with an explicit stack of the entries still to report,
    // each with the end of its right subtree. The tree is balanced over the
    // entries by index (the root of [lo, hi) is its middle), so a subtree is
    // a range of entries. A subtree is entered only when its greatest `last`
    // reaches `first`; entries right of one that starts after `last` start
    // after it too and are cut off. Small subtrees are scanned in index
    // order instead: their entries share a few cache lines.
    struct Pending {
        std::uint32_t index;
        std::uint32_t right_end;
    };
    Pending stack[MAX_DEPTH];
    std::size_t depth = 0;
    auto lo = static_cast<std::uint32_t>(begin_);
    auto hi = static_cast<std::uint32_t>(end_);
    for (;;) {
        while (lo < hi) {
            const std::uint32_t root = lo + (hi - lo) / 2;
            if (walk[root].max_last < first) break;  // nothing below reaches the query
            if (hi - lo <= SCANNED) {
                for (std::uint32_t i = lo; i < hi; ++i) {
                    if (walk[i].first > last) return;
                    if (walk[i].last >= first) visit(nodes[walk[i].node]);
                }
                break;
            }
            stack[depth++] = {root, hi};
            hi = root;
        }
        if (depth == 0) return;
        const Pending pending = stack[--depth];
        const WalkNode& entry = walk[pending.index];
        if (entry.first > last) return;  // everything still on the stack lies further right
        if (entry.last >= first) visit(nodes[entry.node]);
        lo = pending.index + 1;
        hi = pending.right_end;
    }
}

}  // namespace tessaly::annotation
