#pragma once
// Gene overlap groups: genes whose merged ranges share a position on the same
// reference and strand, taken transitively.

#include "annotation/annotation.hpp"

namespace tessaly::annotation {

// Gene name -> group number (0 .. groups - 1) for every key of a collapsed
// gene map. Groups are numbered in the byte order of their smallest name,
// so the same annotation always gets the same numbers.
[[nodiscard]] OverlapGroups overlap_sets_v3(const GeneMap& gene_map);

namespace detail {

// Disjoint sets over names, union by rank with path halving.
class DisjointNames {
public:
    // Enters every name as a set of its own, the names in byte order (sorted
    // here unless they come so); a name entered twice stops the program with
    // "Making disjoint sets".
    explicit DisjointNames(std::vector<std::string_view> names);

    // Unites the sets of two entered names; an unknown name stops the program
    // with "Failed to union".
    void unite(std::string_view a, std::string_view b);
    // The same for two names given by their indices into `names()`.
    void unite(std::size_t a, std::size_t b);

    // The representative index of a name's set (an index into `names()`).
    [[nodiscard]] std::size_t find(std::size_t index);
    // The names, in byte order.
    [[nodiscard]] const std::vector<std::string_view>& names() const { return names_; }

private:
    [[nodiscard]] std::size_t index_of(std::string_view name) const;

    std::vector<std::string_view> names_;
    std::vector<std::size_t> parent_;
    std::vector<std::uint8_t> rank_;
};

}  // namespace detail
}  // namespace tessaly::annotation
