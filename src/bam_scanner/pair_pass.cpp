#include "bam_scanner/pair_pass.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <tuple>

#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "transcript/breakpoints.hpp"

namespace tessaly::bam_scanner {
namespace {

bool on_mitochondrion(const types::Breakpoint& side) { return side.rname == "M" || side.rname == "chrM"; }

// One feature lookup: a block that is a side of a junction, with its place
// among the blocks of all transcripts, and the keys of its genome order.
struct FeatureLookup {
    std::int32_t tid = 0;
    bool strand = true;
    std::int64_t end = 0;
    const types::Interval* block = nullptr;
    std::size_t place = 0;
};

// The shape of the run's pairs and feature lookups: where the pairs, the
// blocks and the junction sides of each transcript start among those of all
// transcripts (one entry per transcript, the totals last), and which blocks
// are junction sides, by the block's place.
struct Layout {
    std::vector<std::size_t> pairs;
    std::vector<std::size_t> blocks;
    std::vector<std::size_t> sides;
    std::vector<std::uint8_t> is_side;
};

Layout layout_of(const std::vector<transcript::Transcript>& transcripts) {
    const std::size_t count = transcripts.size();
    Layout layout{std::vector<std::size_t>(count + 1, 0), std::vector<std::size_t>(count + 1, 0),
                  std::vector<std::size_t>(count + 1, 0), {}};
    for (std::size_t i = 0; i < count; ++i) layout.blocks[i + 1] = layout.blocks[i] + transcripts[i].intervals.size();
    layout.is_side.assign(layout.blocks.back(), 0);
    parallel::for_each_index(count, [&](std::size_t i) {
        const std::span<std::uint8_t> is_side(layout.is_side.data() + layout.blocks[i], transcripts[i].intervals.size());
        layout.pairs[i + 1] = transcript::mark_junction_sides(transcripts[i], is_side);
        layout.sides[i + 1] = static_cast<std::size_t>(std::count(is_side.begin(), is_side.end(), 1));
    });
    std::partial_sum(layout.pairs.begin(), layout.pairs.end(), layout.pairs.begin());
    std::partial_sum(layout.sides.begin(), layout.sides.end(), layout.sides.begin());
    return layout;
}

// The feature bits of every junction side among the blocks of all
// transcripts, by the block's place; 0 for the other blocks. The lookups are
// made in genome order rather than transcript order: neighbouring lookups
// walk the same parts of the annotation's trees, which are then still in the
// cache.
std::vector<std::int8_t> junction_features(const std::vector<transcript::Transcript>& transcripts,
                                           const Layout& layout, const annotation::Annotation& annotation) {
    std::vector<FeatureLookup> lookups;
    lookups.reserve(layout.sides.back());
    parallel::advise_huge_pages(lookups);
    lookups.resize(layout.sides.back());
    parallel::for_each_index(transcripts.size(), [&](std::size_t i) {
        const auto& blocks = transcripts[i].intervals;
        std::size_t next = layout.sides[i];
        for (std::size_t j = 0; j < blocks.size(); ++j) {
            const std::size_t place = layout.blocks[i] + j;
            if (layout.is_side[place] == 0) continue;
            lookups[next++] = {blocks[j].tid, blocks[j].strand, blocks[j].end, &blocks[j], place};
        }
    });
    parallel::parallel_sort(lookups.begin(), lookups.end(), [](const FeatureLookup& a, const FeatureLookup& b) {
        return std::tie(a.tid, a.strand, a.end, a.place) < std::tie(b.tid, b.strand, b.end, b.place);
    });
    std::vector<std::int8_t> features(layout.blocks.back(), 0);
    parallel::for_each_index(lookups.size(), [&](std::size_t k) {
        features[lookups[k].place] = transcript::side_features(*lookups[k].block, annotation);
    });
    return features;
}

}  // namespace

std::vector<types::BreakpointPair> make_pairs(const ThreadResults& merged, const annotation::Annotation& annotation,
                                              const cli::Settings& settings) {
    const auto& transcripts = merged.transcripts;
    const Layout layout = layout_of(transcripts);
    const std::vector<std::int8_t> features = junction_features(transcripts, layout, annotation);

    std::vector<types::BreakpointPair> pairs;
    pairs.reserve(layout.pairs.back());
    parallel::prepare_room(pairs);
    pairs.resize(layout.pairs.back());
    parallel::for_each_index(transcripts.size(), [&](std::size_t i) {
        const std::span<const std::int8_t> block_features(features.data() + layout.blocks[i],
                                                          layout.blocks[i + 1] - layout.blocks[i]);
        const std::span<types::BreakpointPair> room(pairs.data() + layout.pairs[i], layout.pairs[i + 1] - layout.pairs[i]);
        transcript::fill_breakpoints(transcripts[i], i, annotation, merged.gene_counts, settings, block_features, room);
    });
    if (!settings.allow_mito) {
        std::erase_if(pairs, [](const types::BreakpointPair& p) {
            return on_mitochondrion(p.source) || on_mitochondrion(p.sink);
        });
    }
    return pairs;
}

}  // namespace tessaly::bam_scanner
