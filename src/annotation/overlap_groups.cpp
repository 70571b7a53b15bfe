#include "annotation/overlap_groups.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "parallel/run_beside.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {
namespace detail {

DisjointNames::DisjointNames(std::vector<std::string_view> names)
    : names_(std::move(names)), parent_(names_.size()), rank_(names_.size(), 0) {
    if (!std::is_sorted(names_.begin(), names_.end())) std::sort(names_.begin(), names_.end());
    if (std::adjacent_find(names_.begin(), names_.end()) != names_.end()) util::stop("Making disjoint sets");
    for (std::size_t i = 0; i < names_.size(); ++i) parent_[i] = i;
}

std::size_t DisjointNames::index_of(std::string_view name) const {
    const auto it = std::lower_bound(names_.begin(), names_.end(), name);
    if (it == names_.end() || *it != name) util::stop("Failed to union");
    return static_cast<std::size_t>(it - names_.begin());
}

std::size_t DisjointNames::find(std::size_t index) {
    while (parent_[index] != index) {
        parent_[index] = parent_[parent_[index]];
        index = parent_[index];
    }
    return index;
}

void DisjointNames::unite(std::string_view a, std::string_view b) { unite(index_of(a), index_of(b)); }

void DisjointNames::unite(std::size_t a, std::size_t b) {
    std::size_t ra = find(a);
    std::size_t rb = find(b);
    if (ra == rb) return;
    if (rank_[ra] < rank_[rb]) std::swap(ra, rb);
    parent_[rb] = ra;
    if (rank_[ra] == rank_[rb]) ++rank_[ra];
}

}  // namespace detail

namespace {

using types::INode;

// A node of the gene map reduced to what the grouping needs: its reference
// and strand (numbered), its closed range and its gene (an index into the
// names in byte order).
struct PlacedNode {
    std::uint32_t region;
    std::int32_t first;
    std::int32_t last;
    std::uint32_t gene;
};

// The gene map's nodes, each with its region and gene; genes[i] holds the
// list of the i-th name.
std::vector<PlacedNode> placed_nodes(const std::vector<const GeneNodes*>& genes) {
    std::size_t total = 0;
    for (const GeneNodes* nodes : genes) total += nodes->size();
    std::vector<PlacedNode> placed;
    placed.reserve(total);
    parallel::prepare_room(placed);
    std::unordered_map<types::ReferenceRegionView, std::uint32_t, types::ReferenceRegionHash,
                       types::ReferenceRegionEqual>
        regions;
    const INode* previous = nullptr;
    std::uint32_t region = 0;
    for (std::size_t gene = 0; gene < genes.size(); ++gene) {
        for (const INode& node : *genes[gene]) {
            const types::IntervalMeta& meta = node.metadata;
            // A gene's nodes mostly lie on one reference and strand: few lookups.
            if (previous == nullptr || meta.strand != previous->metadata.strand ||
                meta.rname != previous->metadata.rname)
                region = regions.try_emplace({meta.rname, meta.strand}, static_cast<std::uint32_t>(regions.size()))
                             .first->second;
            placed.push_back({region, node.first, node.last, static_cast<std::uint32_t>(gene)});
            previous = &node;
        }
    }
    return placed;
}

// Unites the sets of every two genes whose nodes share a position. Nodes
// that share a position are joined through chains of such nodes exactly
// when, in the order of their starts on one reference and strand, each
// starts at or before the greatest end of those before it: every such run
// of nodes is one set of genes.
void unite_overlapping(const std::vector<const GeneNodes*>& lists, detail::DisjointNames& sets) {
    std::vector<PlacedNode> placed = placed_nodes(lists);
    parallel::parallel_sort(placed.begin(), placed.end(), [](const PlacedNode& a, const PlacedNode& b) {
        if (a.region != b.region) return a.region < b.region;
        if (a.first != b.first) return a.first < b.first;
        if (a.last != b.last) return a.last < b.last;
        return a.gene < b.gene;
    });
    const PlacedNode* run = nullptr;  // the node that opened the current run
    std::int32_t run_last = 0;
    for (const PlacedNode& node : placed) {
        if (node.last < node.first) continue;  // an empty range shares no position
        if (run != nullptr && node.region == run->region && node.first <= run_last) {
            sets.unite(run->gene, node.gene);
            run_last = std::max(run_last, node.last);
        } else {
            run = &node;
            run_last = node.last;
        }
    }
}

}  // namespace

OverlapGroups overlap_sets_v3(const GeneMap& gene_map) {
    std::vector<std::pair<std::string_view, const GeneNodes*>> genes;
    genes.reserve(gene_map.size());
    for (const auto& [name, nodes] : gene_map) genes.emplace_back(name, &nodes);
    // Names in byte order make the numbering independent of hash order; they
    // are distinct, so any sort gives the same order.
    parallel::parallel_sort(genes.begin(), genes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string_view> names;
    std::vector<const GeneNodes*> lists;
    names.reserve(genes.size());
    lists.reserve(genes.size());
    for (const auto& [name, nodes] : genes) {
        names.push_back(name);
        lists.push_back(nodes);
    }
    detail::DisjointNames sets(std::move(names));

    // The map of every name is made while the sets are found: its numbers
    // are written at the end, through the places it keeps for them.
    OverlapGroups groups;
    std::vector<std::uint32_t*> group_of_name;
    parallel::run_beside(
        [&] {
            groups.reserve(sets.names().size());
            group_of_name.reserve(sets.names().size());
            for (const std::string_view name : sets.names())
                group_of_name.push_back(&groups.try_emplace(std::string(name), 0).first->second);
        },
        [&] { unite_overlapping(lists, sets); });

    // Names are in byte order, so each group gets its number at its smallest name.
    constexpr std::uint32_t NO_GROUP = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> group_of_root(sets.names().size(), NO_GROUP);
    std::uint32_t groups_numbered = 0;
    for (std::size_t i = 0; i < sets.names().size(); ++i) {
        std::uint32_t& group = group_of_root[sets.find(i)];
        if (group == NO_GROUP) group = groups_numbered++;
        *group_of_name[i] = group;
    }
    return groups;
}

}  // namespace tessaly::annotation
