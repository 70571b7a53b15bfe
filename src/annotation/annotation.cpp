/*
 * Keeps the loaded annotation and answers queries about it. The constructor first merges each
 * gene's ranges in parallel, skipping lists that are already merged, and then derives the overlap
 * groups from the merged lists. After that, the queries only read. Range queries find the tree for
 * a reference and strand, then ask it for overlapping nodes. Gene queries look a name up as given
 * and, failing that, by its `strip_gene_id` form.
 */
#include "annotation/annotation.hpp"

#include <utility>

#include "annotation/overlap_groups.hpp"
#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"

namespace tessaly::annotation {
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::annotation";

// True when collapsing `nodes` would give them back unchanged: they are in
// order and no node shares a position with the one before it.
bool sorted_and_collapsed(const GeneNodes& nodes) {
    // Starting at 1 compares each node with the one before it, so empty and one-node lists count
    // as collapsed.
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const types::INode& a = nodes[i - 1];
        const types::INode& b = nodes[i];
        if (types::inode_cmp(a, b) > 0) return false;
        // Closed ranges: a = 10..20 and b = 20..30 share position 20, so the list needs
        // collapsing; b = 21..30 only touches a and is left as it is.
        if (a.metadata.rname == b.metadata.rname && a.metadata.strand == b.metadata.strand && b.first <= a.last)
            return false;
    }
    return true;
}

}  // namespace

Annotation::Annotation(FeatureTree feature_tree, GeneMap gene_map,
                       std::shared_ptr<std::pmr::memory_resource> gene_memory)
    : feature_tree_(std::move(feature_tree)), gene_memory_(std::move(gene_memory)), gene_map_(std::move(gene_map)) {
    TLOG_DEBUG("Building annotation file from feature_tree {} and gene_map {}", feature_tree_.size(), gene_map_.size());
    // The list pointers are gathered first so the pool can index them; `gene_map_` is not changed
    // while the pool runs, so the pointers stay valid.
    std::vector<GeneNodes*> lists;
    lists.reserve(gene_map_.size());
    for (auto& [name, nodes] : gene_map_)
        if (nodes.size() >= 2) lists.push_back(&nodes);
    parallel::for_each_index(lists.size(), [&lists](std::size_t i) {
        GeneNodes& nodes = *lists[i];
        if (sorted_and_collapsed(nodes)) return;
        const auto collapsed = types::sorted_collapsed_interval_set(std::span<const types::INode>(nodes));
        // `assign` keeps the list's allocator, so merged nodes come from `gene_memory_` on several
        // threads at once.
        nodes.assign(collapsed.begin(), collapsed.end());
    });
    // Runs after collapsing, so the groups are built from the merged ranges.
    overlap_groups_ = overlap_sets_v3(gene_map_);
}

const IntervalTree* Annotation::region_tree(types::ReferenceRegionView region) const {
    auto it = feature_tree_.find(region);
    return it == feature_tree_.end() ? nullptr : &it->second;
}

std::vector<types::INode> Annotation::hits_in(types::ReferenceRegionView region, std::int32_t start,
                                              std::int32_t end) const {
    const IntervalTree* tree = region_tree(region);
    if (tree == nullptr) return {};
    // `end` is exclusive, so start 100 and end 150 ask for 100..149; widening to 64 bits keeps
    // `end - 1` from overflowing at the lowest `int32_t`.
    return tree->find_overlapping(start, std::int64_t{end} - 1);
}

std::vector<types::INode> Annotation::get_hits_detail(const types::ReferenceRegion& region, std::int32_t start,
                                                      std::int32_t end) const {
    return hits_in(types::ReferenceRegionView{region.rname, region.strand}, start, end);
}

const GeneNodes* Annotation::get_nodes(std::string_view name) const {
    auto it = gene_map_.find(name);
    if (it == gene_map_.end()) it = gene_map_.find(strip_gene_id(name));
    return it == gene_map_.end() ? nullptr : &it->second;
}

std::optional<std::uint32_t> Annotation::overlap_group_id(std::string_view name) const {
    // Overlap groups are keyed only by the stripped name, unlike `get_nodes`, which tries the
    // whole text first.
    auto it = overlap_groups_.find(strip_gene_id(name));
    if (it == overlap_groups_.end()) return std::nullopt;
    return it->second;
}

bool Annotation::genes_overlap(std::string_view a, std::string_view b) const {
    if (a == b) return true;
    const auto* nodes_a = get_nodes(a);
    const auto* nodes_b = get_nodes(b);
    if (nodes_a == nullptr || nodes_b == nullptr) return false;
    // Compares every pair of ranges and returns at the first pair that overlaps.
    for (const types::INode& x : *nodes_a) {
        for (const types::INode& y : *nodes_b) {
            if (x.metadata.strand == y.metadata.strand && x.metadata.rname == y.metadata.rname &&
                types::closed_ranges_overlap(x.first, x.last, y.first, y.last))
                return true;
        }
    }
    return false;
}

}  // namespace tessaly::annotation
