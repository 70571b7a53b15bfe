#include "annotation/overlap_groups.hpp"

#include <algorithm>
#include <map>
#include <utility>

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

// A fixed-key hash of a reference name (FNV-1a), the same in every run.
std::uint64_t name_hash(std::string_view name) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char byte : name) {
        h ^= byte;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::uint64_t bucket_key(const INode& node) {
    return (name_hash(node.metadata.rname) << 1) | (node.metadata.strand ? 1U : 0U);
}

// Unites the genes of every two nodes of one sorted bucket that share a position.
void sweep_bucket(const std::vector<const INode*>& bucket, detail::DisjointNames& sets) {
    std::vector<const INode*> active;
    active.push_back(bucket.front());
    for (std::size_t i = 1; i < bucket.size(); ++i) {
        const INode& c = *bucket[i];
        const std::string_view c_name = strip_gene_id(c.metadata.id);
        for (const INode* a : active) {
            if (a->metadata.rname != c.metadata.rname || a->metadata.strand != c.metadata.strand) continue;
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
    std::unordered_map<std::uint64_t, std::vector<const INode*>> buckets;
    std::vector<std::string_view> names;
    names.reserve(gene_map.size());
    for (const auto& [name, nodes] : gene_map) {
        names.push_back(name);
        for (const INode& node : nodes) buckets[bucket_key(node)].push_back(&node);
    }
    // Entering names in byte order makes the numbering independent of hash order.
    std::sort(names.begin(), names.end());
    detail::DisjointNames sets(std::move(names));

    for (auto& [key, bucket] : buckets) {
        std::stable_sort(bucket.begin(), bucket.end(),
                         [](const INode* a, const INode* b) { return types::inode_cmp(*a, *b) < 0; });
        sweep_bucket(bucket, sets);
    }

    // Names are in byte order, so each group gets its number at its smallest name.
    std::map<std::size_t, std::uint32_t> group_of_root;
    OverlapGroups groups;
    groups.reserve(sets.names().size());
    for (std::size_t i = 0; i < sets.names().size(); ++i) {
        const std::size_t root = sets.find(i);
        auto [it, inserted] = group_of_root.emplace(root, static_cast<std::uint32_t>(group_of_root.size()));
        groups.emplace(std::string(sets.names()[i]), it->second);
    }
    return groups;
}

}  // namespace tessaly::annotation
