#include "annotation/overlap_groups.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <tbb/enumerable_thread_specific.h>

#include "parallel/global_pool.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {
namespace detail {

DisjointNames::DisjointNames(std::vector<std::string_view> names)
    : names_(std::move(names)), parent_(names_.size()), rank_(names_.size(), 0) {
    index_.reserve(names_.size());
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (!index_.emplace(names_[i], i).second) util::stop("Making disjoint sets");
        parent_[i] = i;
    }
}

std::size_t DisjointNames::index_of(std::string_view name) const {
    auto it = index_.find(name);
    if (it == index_.end()) util::stop("Failed to union");
    return it->second;
}

std::size_t DisjointNames::find(std::size_t index) {
    while (parent_[index] != index) {
        parent_[index] = parent_[parent_[index]];
        index = parent_[index];
    }
    return index;
}

void DisjointNames::unite(std::string_view a, std::string_view b) {
    std::size_t ra = find(index_of(a));
    std::size_t rb = find(index_of(b));
    if (ra == rb) return;
    if (rank_[ra] < rank_[rb]) std::swap(ra, rb);
    parent_[rb] = ra;
    if (rank_[ra] == rank_[rb]) ++rank_[ra];
}

}  // namespace detail

namespace {

using types::INode;

// A node in a list of one reference and strand, with its positions at hand
// so that sorting mostly compares integers.
struct PlacedNode {
    std::int32_t first;
    std::int32_t last;
    const INode* node;
};

// `types::inode_cmp` order for nodes of one reference and strand.
bool placed_before(const PlacedNode& a, const PlacedNode& b) {
    if (a.first != b.first) return a.first < b.first;
    if (a.last != b.last) return a.last < b.last;
    return types::inode_cmp(*a.node, *b.node) < 0;
}

// Unites the genes of every two nodes of one sorted list that share a position.
void sweep_region(const std::vector<PlacedNode>& nodes, detail::DisjointNames& sets) {
    std::vector<const INode*> active;
    active.push_back(nodes.front().node);
    for (std::size_t i = 1; i < nodes.size(); ++i) {
        const INode& c = *nodes[i].node;
        const std::string_view c_name = strip_gene_id(c.metadata.id);
        for (const INode* a : active) {
            if (!types::closed_ranges_overlap(a->first, a->last, c.first, c.last)) continue;
            const std::string_view a_name = strip_gene_id(a->metadata.id);
            if (a_name != c_name) sets.unite(a_name, c_name);
        }
        std::erase_if(active, [&c](const INode* a) { return a->last < c.first; });
        active.push_back(&c);
    }
}

}  // namespace

OverlapGroups overlap_sets_v3(const GeneMap& gene_map) {
    std::vector<std::string_view> names;
    std::vector<const GeneNodes*> lists_of_genes;
    names.reserve(gene_map.size());
    lists_of_genes.reserve(gene_map.size());
    for (const auto& [name, nodes] : gene_map) {
        names.push_back(name);
        lists_of_genes.push_back(&nodes);
    }
    // The nodes of every reference and strand, listed on the pool: each thread
    // into lists of its own, joined afterwards. Their order does not matter:
    // every list is sorted next, and the sweep's unions come out the same in
    // any order.
    using RegionLists = std::unordered_map<types::ReferenceRegion, std::vector<PlacedNode>, types::ReferenceRegionHash,
                                           types::ReferenceRegionEqual>;
    tbb::enumerable_thread_specific<RegionLists> listed;
    parallel::for_each_index(lists_of_genes.size(), [&](std::size_t gene) {
        RegionLists& regions = listed.local();
        std::vector<PlacedNode>* list = nullptr;  // the list of the node before, tried first
        const INode* previous = nullptr;
        for (const INode& node : *lists_of_genes[gene]) {
            const types::IntervalMeta& meta = node.metadata;
            if (previous == nullptr || meta.strand != previous->metadata.strand ||
                meta.rname != previous->metadata.rname) {
                const types::ReferenceRegionView region{meta.rname, meta.strand};
                auto it = regions.find(region);
                if (it == regions.end())
                    it = regions.try_emplace(types::ReferenceRegion{std::string(region.rname), region.strand}).first;
                list = &it->second;
            }
            list->push_back({node.first, node.last, &node});
            previous = &node;
        }
    });
    RegionLists regions;
    for (RegionLists& mine : listed) {
        for (auto& [region, nodes] : mine) {
            std::vector<PlacedNode>& all = regions[region];
            all.insert(all.end(), nodes.begin(), nodes.end());
        }
    }
    // Entering names in byte order makes the numbering independent of hash order.
    std::sort(names.begin(), names.end());
    detail::DisjointNames sets(std::move(names));

    std::vector<std::vector<PlacedNode>*> lists;
    for (auto& [region, nodes] : regions) lists.push_back(&nodes);
    parallel::for_each_index(lists.size(), [&lists](std::size_t i) {
        std::stable_sort(lists[i]->begin(), lists[i]->end(), placed_before);
    });
    for (const auto* nodes : lists) sweep_region(*nodes, sets);

// Names are in byte order, so each group gets its number at its smallest name.
    constexpr std::uint32_t NO_GROUP = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> group_of_root(sets.names().size(), NO_GROUP);
    std::uint32_t groups_numbered = 0;
    OverlapGroups groups;
    groups.reserve(sets.names().size());
    for (std::size_t i = 0; i < sets.names().size(); ++i) {
        std::uint32_t& group = group_of_root[sets.find(i)];
        if (group == NO_GROUP) group = groups_numbered++;
        groups.emplace(std::string(sets.names()[i]), group);
    }
    return groups;
}

}  // namespace tessaly::annotation
