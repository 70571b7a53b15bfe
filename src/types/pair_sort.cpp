#include "types/pair_sort.hpp"

#include <cstddef>

#include "parallel/global_pool.hpp"

namespace tessaly::types {
namespace {

// One pair to sort: the leading fields of the order and the pair's place in
// the list, which settles ties as a stable sort would.
struct SortEntry {
    PairOrderLead lead;
    std::size_t position = 0;
};

// Moves every pair to its sorted place within `pairs`, following the cycles
// of the permutation: `order[k].position` is the place of the pair that
// belongs at k. Each pair is moved once, plus one held pair per cycle.
void apply_order(std::vector<BreakpointPair>& pairs, std::vector<SortEntry>& order) {
    for (std::size_t start = 0; start < pairs.size(); ++start) {
        if (order[start].position == start) continue;
        BreakpointPair held = std::move(pairs[start]);
        std::size_t to = start;
        for (;;) {
            const std::size_t from = order[to].position;
            order[to].position = to;  // placed
            if (from == start) {
                pairs[to] = std::move(held);
                break;
            }
            pairs[to] = std::move(pairs[from]);
            to = from;
        }
    }
}

}  // namespace

std::vector<BreakpointPair> sort_pairs(std::vector<BreakpointPair> pairs) {
    std::vector<SortEntry> order;
    order.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) order.push_back({PairOrderLead::of(pairs[i]), i});
    parallel::parallel_sort(order.begin(), order.end(), [&pairs](const SortEntry& a, const SortEntry& b) {
        if (const auto c = a.lead <=> b.lead; c != 0) return c < 0;
        if (const auto c = BreakpointPair::compare(pairs[a.position], pairs[b.position]); c != 0) return c < 0;
        return a.position < b.position;
    });
    apply_order(pairs, order);
    return pairs;
}

}  // namespace tessaly::types
