#include "bam_scanner/pair_pass.hpp"

#include <cstdint>

#include "parallel/global_pool.hpp"
#include "transcript/breakpoints.hpp"

namespace tessaly::bam_scanner {
namespace {

bool on_mitochondrion(const types::Breakpoint& side) { return side.rname == "M" || side.rname == "chrM"; }

// One pair to sort: the leading fields of the order, where the pair lies,
// and its place in the concatenated list, which settles ties as a stable
// sort would.
struct SortEntry {
    types::PairOrderLead lead;
    types::BreakpointPair* pair = nullptr;
    std::size_t position = 0;
};

bool sorts_before(const SortEntry& a, const SortEntry& b) {
    if (const auto c = a.lead <=> b.lead; c != 0) return c < 0;
    if (const auto c = types::BreakpointPair::compare(*a.pair, *b.pair); c != 0) return c < 0;
    return a.position < b.position;
}

}  // namespace

TranscriptPairs make_pairs(const ThreadResults& merged, const annotation::Annotation& annotation,
                           const cli::Settings& settings) {
    const auto& transcripts = merged.transcripts;
    TranscriptPairs pairs;
    pairs.per_transcript.resize(transcripts.size());
    parallel::for_each_index(transcripts.size(), [&](std::size_t i) {
        auto list = transcript::breakpoints(transcripts[i], i, annotation, merged.gene_counts, settings);
        if (!settings.allow_mito) {
            std::erase_if(list, [](const types::BreakpointPair& p) {
                return on_mitochondrion(p.source) || on_mitochondrion(p.sink);
            });
        }
        pairs.per_transcript[i] = std::move(list);
    });
    return pairs;
}

std::vector<types::BreakpointPair> sort_pairs(TranscriptPairs pairs) {
    std::vector<SortEntry> entries;
    std::size_t total = 0;
    for (const auto& list : pairs.per_transcript) total += list.size();
    entries.reserve(total);
    for (auto& list : pairs.per_transcript) {
        for (auto& pair : list) entries.push_back({types::PairOrderLead::of(pair), &pair, entries.size()});
    }
    parallel::parallel_sort(entries.begin(), entries.end(), sorts_before);

    std::vector<types::BreakpointPair> sorted;
    sorted.reserve(total);
    for (const auto& entry : entries) sorted.push_back(std::move(*entry.pair));
    return sorted;
}

}  // namespace tessaly::bam_scanner
