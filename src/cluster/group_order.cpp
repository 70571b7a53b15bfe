#include "cluster/group_order.hpp"

#include <cstddef>
#include <utility>

#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "parallel/run_beside.hpp"

namespace tessaly::cluster {
namespace {

// Sorts by `Key::of` of each group; a group's place in the list settles ties
// as a stable sort would, so the sort itself need not be stable. Calls
// `prepare` beside the sort, then hands each key, with the group's new place,
// to `take_key`. Keys and groups move to their new places side by side: one
// after the other, every move waits on a cache miss.
template <class Key, class Prepare, class TakeKey>
void sort_by_key(std::vector<BreakpointPairGroup>& groups, Prepare&& prepare, TakeKey&& take_key) {
    auto keyed = parallel::mapped_list<std::pair<Key, std::size_t>>(groups.size());
    // Making the new list's items is one thread's work: a task does it while
    // the pool works out the keys and sorts them.
    std::vector<BreakpointPairGroup> sorted;
    parallel::run_beside(
        [&] {
            sorted = parallel::mapped_list<BreakpointPairGroup>(groups.size());
            prepare();
        },
        [&] {
            parallel::for_each_index(groups.size(), [&](std::size_t i) { keyed[i] = {Key::of(groups[i]), i}; });
            parallel::parallel_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a < b; });
        });
    parallel::for_each_index(groups.size(), [&](std::size_t k) {
        sorted[k] = std::move(groups[keyed[k].second]);
        take_key(k, std::move(keyed[k].first));
    });
    groups = std::move(sorted);
}

}  // namespace

void sort_groups(std::vector<BreakpointPairGroup>& groups) {
    sort_by_key<GroupKey>(
        groups, [] {}, [](std::size_t, GroupKey&&) {});
}

std::vector<FullCoordinates> sort_groups_by_coordinates(std::vector<BreakpointPairGroup>& groups) {
    std::vector<FullCoordinates> coordinates;
    sort_by_key<CoordinateKey>(
        groups, [&] { coordinates = parallel::mapped_list<FullCoordinates>(groups.size()); },
        [&](std::size_t k, CoordinateKey&& key) { coordinates[k] = std::move(key.coordinates); });
    return coordinates;
}

}  // namespace tessaly::cluster
