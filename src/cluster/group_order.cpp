#include "cluster/group_order.hpp"

#include <cstddef>
#include <utility>

#include "parallel/global_pool.hpp"

namespace tessaly::cluster {
namespace {

// Sorts by `Key::of` of each group; a group's place in the list settles ties
// as a stable sort would, so the sort itself need not be stable.
template <class Key>
void sort_by_key(std::vector<BreakpointPairGroup>& groups) {
    std::vector<std::pair<Key, std::size_t>> keyed(groups.size());
    parallel::for_each_index(groups.size(), [&](std::size_t i) { keyed[i] = {Key::of(groups[i]), i}; });
    parallel::parallel_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a < b; });
    std::vector<BreakpointPairGroup> sorted;
    sorted.reserve(groups.size());
    for (const auto& entry : keyed) sorted.push_back(std::move(groups[entry.second]));
    groups = std::move(sorted);
}

}  // namespace

void sort_groups(std::vector<BreakpointPairGroup>& groups) { sort_by_key<GroupKey>(groups); }

void sort_groups_by_coordinates(std::vector<BreakpointPairGroup>& groups) { sort_by_key<CoordinateKey>(groups); }

}  // namespace tessaly::cluster
