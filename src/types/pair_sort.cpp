#include "types/pair_sort.hpp"

#include <algorithm>
#include <cstddef>

#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"

namespace tessaly::types {
namespace {

// One pair to sort: the leading fields of the order and the pair's place in
// the list, which settles ties as a stable sort would.
struct SortEntry {
    PairOrderLead lead;
    std::size_t position = 0;
};

// Sorts each run of entries with equal leading fields by the rest of the
// order, ties by place. Runs are found and sorted side by side, each by the
// stretch of the list it starts in.
template <class PairAt>
void sort_runs(std::vector<SortEntry>& order, PairAt pair_at) {
    constexpr std::size_t STRETCH = 4096;
    constexpr std::size_t LONG_RUN = 1 << 16;
    const auto less = [&pair_at](const SortEntry& a, const SortEntry& b) {
        if (const auto c = BreakpointPair::compare(pair_at(a.position), pair_at(b.position)); c != 0) return c < 0;
        return a.position < b.position;
    };
    const auto starts_run = [&order](std::size_t i) { return i == 0 || order[i].lead != order[i - 1].lead; };
    parallel::for_each_index((order.size() + STRETCH - 1) / STRETCH, [&](std::size_t stretch) {
        const std::size_t stretch_end = std::min(order.size(), (stretch + 1) * STRETCH);
        std::size_t start = stretch * STRETCH;
        while (start < stretch_end && !starts_run(start)) ++start;
        while (start < stretch_end) {
            std::size_t end = start + 1;
            while (end < order.size() && !starts_run(end)) ++end;
            // The reads of one very common junction are sorted on the whole pool.
            if (end - start > LONG_RUN)
                parallel::parallel_sort(order.begin() + start, order.begin() + end, less);
            else if (end - start > 1)
                std::sort(order.begin() + start, order.begin() + end, less);
            start = end;
        }
    });
}

// The places of the `count` pairs `pair_at(i)` in their sorted order. The
// leading fields are sorted first without reading a pair: many pairs share
// them (the reads of one junction), and each comparison that reads two pairs
// waits on memory twice. Only then are the runs of equal leading fields
// sorted by the rest of the order, reading each of their pairs.
template <class PairAt>
std::vector<SortEntry> sorted_order(std::size_t count, PairAt pair_at) {
    // Filled on the pool: the list is fresh memory, and mapping its pages on
    // one thread took longer than the sort itself.
    auto order = parallel::mapped_list<SortEntry>(count);
    parallel::for_each_index(count, [&](std::size_t i) { order[i] = {PairOrderLead::of(pair_at(i)), i}; });
    parallel::parallel_sort(order.begin(), order.end(), [](const SortEntry& a, const SortEntry& b) {
        if (const auto c = a.lead <=> b.lead; c != 0) return c < 0;
        return a.position < b.position;
    });
    sort_runs(order, pair_at);
    return order;
}

// The pairs in sorted order: `order[k].position` is the place of the pair
// that belongs at k. Each pair moves once, into a new list, side by side:
// following the permutation's cycles in place is one long chain of cache
// misses on a single thread.
std::vector<BreakpointPair> gather(std::vector<BreakpointPair>& pairs, const std::vector<SortEntry>& order) {
    auto sorted = parallel::mapped_list<BreakpointPair>(pairs.size());
    parallel::for_each_index(pairs.size(), [&](std::size_t k) { sorted[k] = std::move(pairs[order[k].position]); });
    return sorted;
}

}  // namespace

std::vector<BreakpointPair> sort_pairs(std::vector<BreakpointPair> pairs) {
    const std::vector<SortEntry> order =
        sorted_order(pairs.size(), [&pairs](std::size_t i) -> const BreakpointPair& { return pairs[i]; });
    return gather(pairs, order);
}

PairRefs sort_pairs(PairRefs pairs) {
    const std::vector<SortEntry> order =
        sorted_order(pairs.size(), [&pairs](std::size_t i) -> const BreakpointPair& { return pairs[i]; });
    std::vector<const BreakpointPair*> sorted(pairs.size());
    parallel::for_each_index(order.size(), [&](std::size_t k) { sorted[k] = pairs.refs()[order[k].position]; });
    return PairRefs(std::move(sorted));
}

}  // namespace tessaly::types
