#include "bam_scanner/pair_pass.hpp"

#include <cstddef>
#include <numeric>
#include <span>

#include "annotation/huge_pages.hpp"
#include "parallel/global_pool.hpp"
#include "transcript/breakpoints.hpp"

namespace tessaly::bam_scanner {
namespace {

bool on_mitochondrion(const types::Breakpoint& side) { return side.rname == "M" || side.rname == "chrM"; }

// One pair to sort: the leading fields of the order and the pair's place in
// the list, which settles ties as a stable sort would.
struct SortEntry {
    types::PairOrderLead lead;
    std::size_t position = 0;
};

// Moves every pair to its sorted place within `pairs`, following the cycles
// of the permutation: `order[k].position` is the place of the pair that
// belongs at k. Each pair is moved once, plus one held pair per cycle.
void apply_order(std::vector<types::BreakpointPair>& pairs, std::vector<SortEntry>& order) {
    for (std::size_t start = 0; start < pairs.size(); ++start) {
        if (order[start].position == start) continue;
        types::BreakpointPair held = std::move(pairs[start]);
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

std::vector<types::BreakpointPair> make_pairs(const ThreadResults& merged, const annotation::Annotation& annotation,
                                              const cli::Settings& settings) {
    const auto& transcripts = merged.transcripts;
    // offsets[i] is where the pairs of transcript i start; the last entry is their total.
    std::vector<std::size_t> offsets(transcripts.size() + 1, 0);
    parallel::for_each_index(transcripts.size(),
                             [&](std::size_t i) { offsets[i + 1] = transcript::junction_count(transcripts[i]); });
    std::partial_sum(offsets.begin(), offsets.end(), offsets.begin());

    std::vector<types::BreakpointPair> pairs;
    pairs.reserve(offsets.back());
    annotation::detail::advise_huge_pages(pairs);
    pairs.resize(offsets.back());
    parallel::for_each_index(transcripts.size(), [&](std::size_t i) {
        const std::span<types::BreakpointPair> room(pairs.data() + offsets[i], offsets[i + 1] - offsets[i]);
        transcript::fill_breakpoints(transcripts[i], i, annotation, merged.gene_counts, settings, room);
    });
    if (!settings.allow_mito) {
        std::erase_if(pairs, [](const types::BreakpointPair& p) {
            return on_mitochondrion(p.source) || on_mitochondrion(p.sink);
        });
    }
    return pairs;
}

std::vector<types::BreakpointPair> sort_pairs(std::vector<types::BreakpointPair> pairs) {
    std::vector<SortEntry> order;
    order.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) order.push_back({types::PairOrderLead::of(pairs[i]), i});
    parallel::parallel_sort(order.begin(), order.end(), [&pairs](const SortEntry& a, const SortEntry& b) {
        if (const auto c = a.lead <=> b.lead; c != 0) return c < 0;
        if (const auto c = types::BreakpointPair::compare(pairs[a.position], pairs[b.position]); c != 0) return c < 0;
        return a.position < b.position;
    });
    apply_order(pairs, order);
    return pairs;
}

}  // namespace tessaly::bam_scanner
