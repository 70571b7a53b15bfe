#include "annotation/interval_tree.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {
namespace {

using types::INode;

// The sort key of a node: region number, then `types::inode_cmp` (within a
// region only positions, id and feature can differ), then the input position.
struct SortKey {
    std::uint32_t region;
    std::int32_t first;
    std::int32_t last;
    std::uint32_t index;  // the node's position in the input
};

// std::stable_sort, but by insertion for the short runs it mostly gets,
// which spares the buffer std::stable_sort allocates for every call.
template <class It, class Less>
void sort_stably(It first, It last, Less less) {
    constexpr std::ptrdiff_t SHORT = 32;
    if (last - first > SHORT) {
        std::stable_sort(first, last, less);
        return;
    }
    for (It i = first + 1; i < last; ++i) {
        auto held = *i;
        It j = i;
        for (; j > first && less(held, *(j - 1)); --j) *j = *(j - 1);
        *j = held;
    }
}

// The keys of the nodes in sorted order; equal nodes keep their input order.
std::vector<SortKey> sorted_keys(const std::vector<INode>& nodes, const std::vector<std::uint32_t>& region_of) {
    if (nodes.size() > IntervalTree::MAX_NODES) util::stop("Too many annotation records for one annotation");
    std::vector<SortKey> keys;
    keys.reserve(nodes.size());
    parallel::prepare_room(keys);
    for (std::size_t i = 0; i < nodes.size(); ++i)
        keys.push_back({region_of[i], nodes[i].first, nodes[i].last, static_cast<std::uint32_t>(i)});
    // First by the integers alone: every key is distinct (the index decides
    // last), so an unstable sort gives the same order on every run.
    parallel::parallel_sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
        if (a.region != b.region) return a.region < b.region;
        if (a.first != b.first) return a.first < b.first;
        if (a.last != b.last) return a.last < b.last;
        return a.index < b.index;
    });
    // Then nodes of equal positions (an exon shared by several transcripts)
    // by id and feature, in input order where those are equal too. Runs of
    // equal positions are short and independent: they are sorted on the pool,
    // each slice of the keys taking the runs that start in it.
    const auto same_place = [](const SortKey& a, const SortKey& b) {
        return a.region == b.region && a.first == b.first && a.last == b.last;
    };
    const auto by_text = [&nodes](const SortKey& a, const SortKey& b) {
        const auto& ma = nodes[a.index].metadata;
        const auto& mb = nodes[b.index].metadata;
        if (const int c = ma.id.compare(mb.id); c != 0) return c < 0;
        return ma.feature.compare(mb.feature) < 0;
    };
    const std::size_t count = keys.size();
    const auto run_start_from = [&](std::size_t i) {
        while (i > 0 && i < count && same_place(keys[i - 1], keys[i])) ++i;
        return i;
    };
    constexpr std::size_t SLICES = 256;
    parallel::for_each_index(SLICES, [&](std::size_t slice) {
        const std::size_t end = run_start_from(count * (slice + 1) / SLICES);
        for (std::size_t run = run_start_from(count * slice / SLICES); run < end;) {
            std::size_t run_end = run + 1;
            while (run_end < count && same_place(keys[run], keys[run_end])) ++run_end;
            if (run_end - run > 1) sort_stably(keys.begin() + run, keys.begin() + run_end, by_text);
            run = run_end;
        }
    });
    return keys;
}

// True when two nodes hold their id in one shared text.
bool same_id_text(const INode& a, const INode& b) {
    const std::string_view x = a.metadata.id, y = b.metadata.id;
    return x.data() == y.data() && x.size() == y.size();
}

// Copies the id texts of the nodes into `texts`, one copy for each run of
// nodes that share one text, each after its length, and gives every node the
// place of its copy. Slices of the nodes measure their copies on the pool,
// then write them from their first place on; a run that goes on from one
// slice into the next keeps the place it had.
std::vector<std::uint32_t> copy_ids(const std::vector<INode>& nodes, std::vector<char>& texts) {
    constexpr std::size_t SLICE = 65536;
    constexpr std::size_t NO_RUN = std::numeric_limits<std::size_t>::max();
    const std::size_t slices = (nodes.size() + SLICE - 1) / SLICE;
    const auto slice_end = [&nodes](std::size_t s) { return std::min(nodes.size(), (s + 1) * SLICE); };
    const auto opens_run = [&nodes](std::size_t i) { return i == 0 || !same_id_text(nodes[i - 1], nodes[i]); };
    const auto copy_size = [&nodes](std::size_t i) {
        return IntervalTree::ID_LENGTH_BYTES + nodes[i].metadata.id.size();
    };
    std::vector<std::size_t> first_place(slices + 1, 0);
    std::vector<std::size_t> last_run(slices, NO_RUN);  // within its slice's copies
    parallel::for_each_index(slices, [&](std::size_t s) {
        std::size_t bytes = 0;
        for (std::size_t i = s * SLICE; i < slice_end(s); ++i) {
            if (!opens_run(i)) continue;
            last_run[s] = bytes;
            bytes += copy_size(i);
        }
        first_place[s + 1] = bytes;
    });
    // The place of the run that each slice starts in.
    std::vector<std::size_t> carried(slices, 0);
    for (std::size_t s = 0; s < slices; ++s) {
        first_place[s + 1] += first_place[s];
        if (s + 1 < slices) carried[s + 1] = last_run[s] == NO_RUN ? carried[s] : first_place[s] + last_run[s];
    }
    if (first_place[slices] > std::numeric_limits<std::uint32_t>::max())
        util::stop("Too many annotation ids for one annotation");

    std::vector<std::uint32_t> place_of(nodes.size());
    texts.resize(first_place[slices]);
    parallel::for_each_index(slices, [&](std::size_t s) {
        std::size_t place = first_place[s], run = carried[s];
        for (std::size_t i = s * SLICE; i < slice_end(s); ++i) {
            if (opens_run(i)) {
                const std::string_view id = nodes[i].metadata.id;
                const auto length = static_cast<std::uint32_t>(id.size());
                std::memcpy(texts.data() + place, &length, IntervalTree::ID_LENGTH_BYTES);
                if (!id.empty())  // an empty text may have no buffer to copy from
                    std::memcpy(texts.data() + place + IntervalTree::ID_LENGTH_BYTES, id.data(), id.size());
                run = place;
                place += copy_size(i);
            }
            place_of[i] = static_cast<std::uint32_t>(run);
        }
    });
    return place_of;
}

}  // namespace

std::size_t IntervalTree::leaf_count(std::size_t blocks) { return blocks == 0 ? 0 : std::bit_ceil(blocks); }

void IntervalTree::bound_blocks(std::span<const WalkNode> entries, std::span<std::int32_t> bounds) {
    constexpr std::int32_t NOTHING = std::numeric_limits<std::int32_t>::min();  // below every query start
    const std::size_t leaves = bounds.size() / 2;
    for (std::size_t block = 0; block < leaves; ++block) {
        std::int32_t greatest = NOTHING;
        for (std::size_t i = block * BLOCK; i < std::min((block + 1) * BLOCK, entries.size()); ++i)
            greatest = std::max(greatest, entries[i].last);
        bounds[leaves + block] = greatest;
    }
    for (std::size_t slot = leaves; slot-- > 1;) bounds[slot] = std::max(bounds[2 * slot], bounds[2 * slot + 1]);
}

std::vector<IntervalTree> IntervalTree::build_regions(std::vector<INode> nodes,
                                                      const std::vector<std::uint32_t>& region_of,
                                                      std::size_t region_count) {
    // Indices fit 32 bits: `sorted_keys` refuses more nodes.
    std::vector<std::uint32_t> region_end(region_count, 0);
    for (std::uint32_t r : region_of) ++region_end[r];
    for (std::size_t r = 1; r < region_count; ++r) region_end[r] += region_end[r - 1];

    const auto region_begin = [&](std::size_t r) -> std::size_t { return r == 0 ? 0 : region_end[r - 1]; };
    std::vector<std::size_t> bounds_begin(region_count + 1, 0);
    for (std::size_t r = 0; r < region_count; ++r) {
        const std::size_t blocks = (region_end[r] - region_begin(r) + BLOCK - 1) / BLOCK;
        bounds_begin[r + 1] = bounds_begin[r] + 2 * leaf_count(blocks);
    }

    auto storage = std::make_shared<Storage>();
    std::vector<WalkNode>& walk = storage->walk;
    {
        const auto keys = sorted_keys(nodes, region_of);
        const auto id_place = copy_ids(nodes, storage->ids);
        walk.reserve(keys.size());
        parallel::prepare_room(walk);
        walk.resize(keys.size());
        // Sorted order is close to the order given, in which the nodes and
        // their texts lie in memory, so each slice reads them mostly in sequence.
        parallel::for_each_index(keys.size(), [&](std::size_t i) {
            const SortKey& key = keys[i];
            const auto kind = static_cast<std::uint32_t>(types::feature_kind(nodes[key.index].metadata.feature));
            walk[i] = {key.first, key.last, key.index << WalkNode::KIND_BITS | kind, id_place[key.index]};
        });
    }
    storage->bounds.resize(bounds_begin[region_count]);
    parallel::for_each_index(region_count, [&](std::size_t r) {
        bound_blocks(std::span(walk).subspan(region_begin(r), region_end[r] - region_begin(r)),
                     std::span(storage->bounds).subspan(bounds_begin[r], bounds_begin[r + 1] - bounds_begin[r]));
    });
    storage->nodes = std::move(nodes);

    std::vector<IntervalTree> trees;
    trees.reserve(region_count);
    for (std::size_t r = 0; r < region_count; ++r)
        trees.push_back(IntervalTree(storage, region_begin(r), region_end[r], bounds_begin[r]));
    return trees;
}

IntervalTree::IntervalTree(std::vector<INode> nodes) {
    if (nodes.empty()) return;
    const std::vector<std::uint32_t> one_region(nodes.size(), 0);
    *this = std::move(build_regions(std::move(nodes), one_region, 1).front());
}

std::vector<INode> IntervalTree::find_overlapping(std::int64_t first, std::int64_t last) const {
    std::vector<INode> hits;
    visit_overlapping(first, last, [&hits](const INode& node) { hits.push_back(node); });
    return hits;
}

}  // namespace tessaly::annotation
