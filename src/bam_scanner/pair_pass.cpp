#include "bam_scanner/pair_pass.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>

#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "parallel/run_beside.hpp"
#include "transcript/breakpoints.hpp"

namespace tessaly::bam_scanner {
namespace {

bool on_mitochondrion(const types::Breakpoint& side) { return side.rname == "M" || side.rname == "chrM"; }
bool on_mitochondrion(const types::BreakpointPair& pair) {
    return on_mitochondrion(pair.source) || on_mitochondrion(pair.sink);
}

// Where the pairs and the blocks of each transcript start among those of all
// transcripts (one entry per transcript, the totals last), and which blocks
// are junction sides, by the block's place.
struct Layout {
    std::vector<std::size_t> pairs;
    std::vector<std::size_t> blocks;
    std::vector<std::uint8_t> is_side;
};

Layout layout_of(const std::vector<transcript::Transcript>& transcripts) {
    const std::size_t count = transcripts.size();
    Layout layout{std::vector<std::size_t>(count + 1, 0), std::vector<std::size_t>(count + 1, 0), {}};
    parallel::for_each_index(count, [&](std::size_t i) { layout.blocks[i + 1] = transcripts[i].intervals.size(); });
    std::partial_sum(layout.blocks.begin(), layout.blocks.end(), layout.blocks.begin());
    layout.is_side.assign(layout.blocks.back(), 0);
    parallel::for_each_index(count, [&](std::size_t i) {
        const std::span<std::uint8_t> is_side(layout.is_side.data() + layout.blocks[i],
                                              transcripts[i].intervals.size());
        layout.pairs[i + 1] = transcript::mark_junction_sides(transcripts[i], is_side);
    });
    std::partial_sum(layout.pairs.begin(), layout.pairs.end(), layout.pairs.begin());
    return layout;
}

// The feature bits of every block that is a junction side, 0 for the others,
// by the block's place.
std::vector<std::int8_t> junction_features(const std::vector<transcript::Transcript>& transcripts, const Layout& layout,
                                           const annotation::Annotation& annotation) {
    std::vector<std::int8_t> features(layout.is_side.size(), 0);
    parallel::for_each_index(transcripts.size(), [&](std::size_t i) {
        const auto& blocks = transcripts[i].intervals;
        for (std::size_t j = 0; j < blocks.size(); ++j) {
            const std::size_t place = layout.blocks[i] + j;
            if (layout.is_side[place] != 0) features[place] = transcript::side_features(blocks[j], annotation);
        }
    });
    return features;
}

}  // namespace

std::vector<types::BreakpointPair> make_pairs(const ThreadResults& merged, const annotation::Annotation& annotation,
                                              const cli::Settings& settings) {
    const auto& transcripts = merged.transcripts;
    const Layout layout = layout_of(transcripts);

    // Making the list's items is one thread's work: the pool looks up the
    // junction sides' features meanwhile.
    std::vector<types::BreakpointPair> pairs;
    std::vector<std::int8_t> features;
    parallel::run_beside([&] { pairs = parallel::mapped_list<types::BreakpointPair>(layout.pairs.back()); },
                         [&] { features = junction_features(transcripts, layout, annotation); });
    // Pairs on the mitochondrion go unless they are asked for. Most runs make
    // none, and then the list is not passed over again.
    std::atomic<bool> any_on_mitochondrion{false};
    parallel::for_each_index(transcripts.size(), [&](std::size_t i) {
        const std::span<const std::int8_t> block_features(features.data() + layout.blocks[i],
                                                          layout.blocks[i + 1] - layout.blocks[i]);
        const std::span<types::BreakpointPair> room(pairs.data() + layout.pairs[i],
                                                    layout.pairs[i + 1] - layout.pairs[i]);
        transcript::fill_breakpoints(transcripts[i], i, annotation, merged.gene_counts, settings, block_features, room);
        const auto mitochondrial = [](const types::BreakpointPair& pair) { return on_mitochondrion(pair); };
        if (!settings.allow_mito && std::any_of(room.begin(), room.end(), mitochondrial))
            any_on_mitochondrion.store(true, std::memory_order_relaxed);
    });
    if (any_on_mitochondrion.load()) {
        std::erase_if(pairs, [](const types::BreakpointPair& pair) { return on_mitochondrion(pair); });
    }
    return pairs;
}

}  // namespace tessaly::bam_scanner
