#pragma once
// An interval tree over the closed ranges of annotation nodes: the nodes stay
// where they were given, and a compact array of their positions, feature
// kinds and ids, sorted by `types::inode_cmp` (so by start within a region),
// is cut into blocks of a few entries. Over the blocks lies a complete binary
// tree, stored level by level in one array, whose every slot holds the
// greatest `last` below it.
// A query descends only into subtrees whose bound reaches its start and scans
// the blocks it arrives at in order, so it yields hits in ascending
// `types::inode_cmp` order: the same order every run. The tree is never
// changed after it is built; queries take no lock and allocate nothing beyond
// the list they return.
//
// Why this shape: a query's cost is its cache misses. The bounds take four
// bytes a block, so a tree's upper levels stay in the cache between queries
// and its lowest four levels share one cache line; the entries themselves are
// read a block at a time, in order, and a whole node only when reported.
//
// The trees of one annotation share one node array, one entry array and one
// bound array, each tree a slice of both arrays.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "types/annotation_records.hpp"

namespace tessaly::annotation {

// What a query reports of a node: its range, kind and id, read from the
// tree's own compact arrays, and the node itself for everything else.
// Scoring hits and choosing a label among them touch no node.
struct TreeHit {
    std::int32_t first = 0;
    std::int32_t last = 0;
    types::FeatureKind kind = types::FeatureKind::Other;
    const types::INode* node = nullptr;
    std::string_view id;  // the node's id, valid as long as the tree (or the node given to `of`)

    // The hit of a node held outside a tree.
    [[nodiscard]] static TreeHit of(const types::INode& node) {
        return {node.first, node.last, types::feature_kind(node.metadata.feature), &node, node.metadata.id};
    }
};

class IntervalTree {
public:
    // Bytes of the length before each copied id text.
    static constexpr std::size_t ID_LENGTH_BYTES = sizeof(std::uint32_t);

    // The most nodes one annotation can hold.
    static constexpr std::size_t MAX_NODES = std::size_t{1} << 30;

    IntervalTree() = default;
    // Takes over the nodes of one reference and strand; their order does not matter.
    explicit IntervalTree(std::vector<types::INode> nodes);

    // Calls `visit(node)` for every node whose closed range shares at least one
    // position with `first`..`last`, in ascending `types::inode_cmp` order.
    // The bounds are 64-bit so that callers can form them without wrapping.
    template <class Visitor>
    void visit_overlapping(std::int64_t first, std::int64_t last, Visitor&& visit) const {
        const types::INode* nodes = storage_ ? storage_->nodes.data() : nullptr;
        walk(first, last, [&](const WalkNode& entry) { visit(nodes[entry.node()]); });
    }

    // The same walk, calling `visit(hit)` with a `TreeHit` of every node.
    template <class Visitor>
    void visit_hits(std::int64_t first, std::int64_t last, Visitor&& visit) const {
        const types::INode* nodes = storage_ ? storage_->nodes.data() : nullptr;
        const char* ids = storage_ ? storage_->ids.data() : nullptr;
        walk(first, last, [&](const WalkNode& entry) {
            visit(TreeHit{entry.first, entry.last, entry.kind(), nodes + entry.node(), id_at(ids + entry.id)});
        });
    }

    // Copies of the nodes `visit_overlapping` visits, in the same order.
    [[nodiscard]] std::vector<types::INode> find_overlapping(std::int64_t first, std::int64_t last) const;

    [[nodiscard]] std::size_t size() const { return end_ - begin_; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // The node of rank `rank` (0 <= rank < size()) in `types::inode_cmp` order.
    [[nodiscard]] const types::INode& node(std::size_t rank) const {
        return storage_->nodes[storage_->walk[begin_ + rank].node()];
    }
    // Calls `visit(index, node)` for every node, in `types::inode_cmp` order;
    // `index` is the node's position in the list given to `build_regions`.
    template <class Visitor>
    void for_each_node(Visitor&& visit) const {
        for (std::size_t i = begin_; i < end_; ++i) {
            const std::uint32_t index = storage_->walk[i].node();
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
    // Entries per block: a block is scanned whole, in four cache lines.
    static constexpr std::size_t BLOCK = 16;

    // What a query needs of one node, in sorted order: 16 bytes, so that a
    // block fills four cache lines. The kind takes the low bits of the node
    // index, which leaves room for `MAX_NODES` nodes.
    struct WalkNode {
        static constexpr unsigned KIND_BITS = 2;

        std::int32_t first;
        std::int32_t last;
        std::uint32_t node_and_kind;
        std::uint32_t id;  // the place of the node's id in `Storage::ids`

        [[nodiscard]] std::uint32_t node() const { return node_and_kind >> KIND_BITS; }
        [[nodiscard]] types::FeatureKind kind() const {
            return static_cast<types::FeatureKind>(node_and_kind & ((1u << KIND_BITS) - 1));
        }
    };

    // The id text copied at `place`.
    [[nodiscard]] static std::string_view id_at(const char* place) {
        std::uint32_t length = 0;
        std::memcpy(&length, place, ID_LENGTH_BYTES);
        return {place + ID_LENGTH_BYTES, length};
    }

    // Calls `visit(entry)` for every entry that shares a position with
    // `first`..`last`, in sorted order.
    template <class Visitor>
    void walk(std::int64_t first, std::int64_t last, Visitor&& visit) const;

    struct Storage {
        std::vector<types::INode> nodes;  // in the order given
        std::vector<WalkNode> walk;       // in sorted order, region after region
        // The nodes' id texts, one copy for each run of nodes (in the order
        // given) that share one text, each after its length: about one a
        // gene, so few that they mostly stay in the cache, and a hit's id is
        // read in one place.
        std::vector<char> ids;
        std::vector<std::int32_t> bounds;  // every tree's bound levels, region after region
    };

    // A tree over `blocks` blocks has this many leaves: the next power of two.
    [[nodiscard]] static std::size_t leaf_count(std::size_t blocks);
    // Fills a tree's bounds (2 * leaf_count slots, slot 1 the root, slot k's
    // children 2k and 2k + 1, the leaves last) from its entries.
    static void bound_blocks(std::span<const WalkNode> entries, std::span<std::int32_t> bounds);

    IntervalTree(std::shared_ptr<const Storage> storage, std::size_t begin, std::size_t end, std::size_t bounds_begin)
        : storage_(std::move(storage)),
          begin_(begin),
          end_(end),
          bounds_begin_(bounds_begin),
          leaves_(leaf_count((end - begin + BLOCK - 1) / BLOCK)) {}

    std::shared_ptr<const Storage> storage_;
    std::size_t begin_ = 0;  // this tree's entries of the shared walk array
    std::size_t end_ = 0;
    std::size_t bounds_begin_ = 0;  // this tree's slots of the shared bound array
    std::size_t leaves_ = 0;
};

template <class Visitor>
void IntervalTree::walk(std::int64_t first, std::int64_t last, Visitor&& visit) const {
    if (empty()) return;
    const WalkNode* entries = storage_->walk.data() + begin_;
    const std::int32_t* bound = storage_->bounds.data() + bounds_begin_;
    const std::size_t count = size();
    // Visits the leaves whose bound reaches `first` from left to right: down
    // into the left child first, then on to the next subtree to the right.
    // Every block but the last one scanned holds a hit: its entries start no
    // later than the next block's, and the scan stops at the first entry
    // that starts after `last`.
    std::size_t slot = 1;
    for (;;) {
        if (bound[slot] >= first) {
            if (slot < leaves_) {
                slot *= 2;
                continue;
            }
            const std::size_t begin = (slot - leaves_) * BLOCK;
            const std::size_t end = std::min(begin + BLOCK, count);
            for (std::size_t i = begin; i < end; ++i) {
                if (entries[i].first > last) return;
                if (entries[i].last >= first) visit(entries[i]);
            }
        }
        while (slot % 2 == 1) slot /= 2;  // out of right children
        if (slot == 0) return;            // past the root: every leaf is done
        ++slot;
    }
}

}  // namespace tessaly::annotation
