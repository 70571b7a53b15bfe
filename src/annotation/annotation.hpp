#pragma once
// The loaded gene annotation: one interval tree of features per reference and
// strand, the merged ranges of every gene (by gene name) and the gene overlap
// groups. Built once, then shared read-only: every query is const, lock-free
// and safe to call from many threads at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "annotation/gene_id.hpp"
#include "annotation/interval_tree.hpp"
#include "types/annotation_records.hpp"

namespace tessaly::annotation {

// Hash and equality of texts that accept std::string and std::string_view
// alike, so lookups by a view do not copy the key.
struct TextHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

using FeatureTree =
    std::unordered_map<types::ReferenceRegion, IntervalTree, types::ReferenceRegionHash, types::ReferenceRegionEqual>;
// The merged ranges of one gene. A loaded annotation allocates all its lists
// from one block of memory, which it owns.
using GeneNodes = std::pmr::vector<types::INode>;
using GeneMap = std::unordered_map<std::string, GeneNodes, TextHash, std::equal_to<>>;
using OverlapGroups = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

class Annotation {
public:
    Annotation() = default;
    // Collapses every gene list of two or more nodes and computes the overlap
    // groups (`Annotation::new`). `gene_memory` is where the lists of
    // `gene_map` are allocated, when not on the heap; it is kept alive with
    // them, and must serve allocations from several threads at once.
    Annotation(FeatureTree feature_tree, GeneMap gene_map,
               std::shared_ptr<std::pmr::memory_resource> gene_memory = nullptr);

    // Nodes of the block's reference and strand that contain at least one of
    // the positions `pos`..`end` - 1 (positions cut to 32 bits), in the tree's
    // order. `Block` is a read's aligned block (`types::Interval`).
    template <class Block>
    [[nodiscard]] std::vector<types::INode> get_hits(const Block& block) const {
        return hits_in(types::ReferenceRegionView{block.rname, block.strand}, static_cast<std::int32_t>(block.pos),
                       static_cast<std::int32_t>(block.end));
    }

    // Nodes of `region` that share a position with the closed range start..end - 1,
    // in ascending `types::inode_cmp` order; empty when the region has no tree.
    [[nodiscard]] std::vector<types::INode> get_hits_detail(const types::ReferenceRegion& region, std::int32_t start,
                                                            std::int32_t end) const;

    // The merged ranges of a gene, looked up by the whole text, then by its
    // gene name (`strip_gene_id`); nullptr when neither is known.
    [[nodiscard]] const GeneNodes* get_nodes(std::string_view name) const;

    // The overlap group of the gene name of `name` (`strip_gene_id`), or nothing.
    [[nodiscard]] std::optional<std::uint32_t> overlap_group_id(std::string_view name) const;

    // True when a and b are the same text, or some merged range of a shares a
    // position with one of b on the same reference and strand. A name without
    // any known ranges overlaps nothing (but itself).
    [[nodiscard]] bool genes_overlap(std::string_view a, std::string_view b) const;

    // The tree of one reference and strand, or nullptr; for callers that walk
    // the tree themselves with `IntervalTree::visit_overlapping`.
    [[nodiscard]] const IntervalTree* region_tree(types::ReferenceRegionView region) const;

    [[nodiscard]] const FeatureTree& feature_tree() const { return feature_tree_; }
    [[nodiscard]] const GeneMap& gene_map() const { return gene_map_; }
    [[nodiscard]] const OverlapGroups& overlap_groups() const { return overlap_groups_; }

private:
    [[nodiscard]] std::vector<types::INode> hits_in(types::ReferenceRegionView region, std::int32_t start,
                                                    std::int32_t end) const;

    FeatureTree feature_tree_;
    std::shared_ptr<std::pmr::memory_resource> gene_memory_;  // declared first: outlives the lists
    GeneMap gene_map_;
    OverlapGroups overlap_groups_;
};

}  // namespace tessaly::annotation
