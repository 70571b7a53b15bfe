/*
 * Builds a transcript-to-group lookup as two flat arrays, in the style of a compressed sparse row.
 * `transcript_group_index` first gathers each pair's transcript id on the pool. It then counts the
 * ids per transcript, turns the counts into start offsets, and places the group positions in those
 * slots. `groups_of` returns one transcript's slice of the entries. `groups_sharing_reads` joins
 * the slices of all of one group's transcripts into a sorted list without duplicates.
 */
#include "bam_scanner/transcript_group_index.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

std::span<const std::uint32_t> TranscriptGroupIndex::groups_of(std::uint64_t transcript_id) const {
    // `starts_` holds one more entry than there are transcripts, so an index built with the
    // default constructor has no entries and answers every id with an empty span.
    if (starts_.empty() || transcript_id >= starts_.size() - 1) return {};
    const std::size_t begin = starts_[transcript_id];
    return std::span<const std::uint32_t>(entries_).subspan(begin, starts_[transcript_id + 1] - begin);
}

TranscriptGroupIndex transcript_group_index(std::span<const cluster::BreakpointPairGroup> groups,
                                            std::size_t transcript_count) {
    if (groups.size() > std::numeric_limits<std::uint32_t>::max())
        util::stop(fmt::format("Too many breakpoint clusters to index: {}", groups.size()));
    // The transcript of every pair, group after group. Gathered on the pool:
    // reading a pair is a cache miss, and the two passes below then read
    // this list in order.
    std::vector<std::size_t> first(groups.size() + 1, 0);
    // `first[g]` is where group g's pairs begin in `owners`; groups of 2, 0 and 3 pairs give 0, 2,
    // 2, 5.
    for (std::size_t g = 0; g < groups.size(); ++g) first[g + 1] = first[g] + groups[g].pairs.size();
    auto owners = parallel::mapped_list<std::uint64_t>(first.back());
    // Each task writes only its own group's slice of `owners`, so the tasks never write the same
    // slot.
    parallel::for_each_index(groups.size(), [&](std::size_t g) {
        std::size_t k = first[g];
        for (const types::BreakpointPair& pair : groups[g].pairs) owners[k++] = pair.source.transcript_id;
    });

    // Transcript ids are positions in a list: counting them, then placing
    // the entries, keeps the index in two flat arrays.
    TranscriptGroupIndex index;
    index.starts_.assign(transcript_count + 1, 0);
    for (const std::uint64_t t : owners) {
        if (t < transcript_count) ++index.starts_[t + 1];
    }
    // Counts become offsets: three transcripts with owners 1, 1, 0 count 0, 1, 2, 0, which sums to
    // 0, 1, 3, 3.
    for (std::size_t t = 0; t < transcript_count; ++t) index.starts_[t + 1] += index.starts_[t];
    index.entries_.resize(index.starts_[transcript_count]);
    std::vector<std::size_t> next(index.starts_.begin(), index.starts_.end() - 1);
    // Groups are visited in ascending order, so each transcript's entries stay in group order.
    for (std::size_t g = 0; g < groups.size(); ++g) {
        for (std::size_t k = first[g]; k < first[g + 1]; ++k) {
            const std::uint64_t t = owners[k];
            if (t < transcript_count) index.entries_[next[t]++] = static_cast<std::uint32_t>(g);
        }
    }
    return index;
}

std::vector<std::uint32_t> groups_sharing_reads(const cluster::BreakpointPairGroup& group,
                                                const TranscriptGroupIndex& index) {
    std::vector<std::uint32_t> positions;
    for (const types::BreakpointPair& pair : group.pairs) {
        const auto of_read = index.groups_of(pair.source.transcript_id);
        positions.insert(positions.end(), of_read.begin(), of_read.end());
    }
    // A position repeats across several pairs of one transcript or across transcripts sharing a
    // group.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

}  // namespace tessaly::bam_scanner
