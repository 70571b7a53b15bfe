/*
 * Fills and reads the segment set. A single owner inserts into AlignedSegmentMultiSet directly.
 * Batch jobs instead ask BatchSegments, which keeps recent ids and otherwise asks
 * LockedSegmentSet, whose shards draw ids from one atomic counter. `take` then moves those shards
 * into a set and rebuilds its id-to-segment list. Sorting the ids by segment gives the order that
 * grouping by segment relies on.
 */
#include "unannotated/aligned_segment_multiset.hpp"

#include <numeric>
#include <utility>

#include <fmt/format.h>

#include "parallel/global_pool.hpp"
#include "util/stop.hpp"

namespace tessaly::unannotated {

std::uint64_t AlignedSegmentMultiSet::insert(const AlignedSegment& segment, std::string_view read_name) {
    // The candidate id is the list's current length, which keeps ids dense: with 5 segments known,
    // a new one gets id 5, and `rev_id_lut` and `cluster_ids` each grow by one in step.
    const auto [id, added] = data.find_or_add(segment, rev_id_lut.size());
    if (added) {
        rev_id_lut.push_back(segment);
        cluster_ids.emplace_back();
    }
    occurrences.add(id, read_name);
    ++total_events;
    return id;
}

void AlignedSegmentMultiSet::sort_segments() {
    // Starts from ids 0 to n-1, which are sorted by the segments they name.
    std::vector<std::uint64_t> ids(rev_id_lut.size());
    std::iota(ids.begin(), ids.end(), std::uint64_t{0});
    // Segments are distinct, so no two ids compare equal and an unstable
    // parallel sort gives the one possible order.
    parallel::parallel_sort(ids.begin(), ids.end(),
                            [this](std::uint64_t a, std::uint64_t b) { return rev_id_lut[a] < rev_id_lut[b]; });
    sorted_segments = std::move(ids);
}

std::optional<AlignedSegmentData> AlignedSegmentMultiSet::entry(const AlignedSegment& segment) const {
    const std::optional<std::uint64_t> id = data.find(segment);
    if (!id) return std::nullopt;
    AlignedSegmentData gathered{*id, {}, cluster_ids[*id]};
    const auto& list = occurrences.list;
    // A pass over every occurrence, in which an occurrence's place in the list is its event id.
    for (std::uint64_t event = 0; event < list.size(); ++event) {
        if (list[event].segment_id != *id) continue;
        gathered.data.push_back({event, {std::string(occurrences.read_names[list[event].read_name])}});
    }
    return gathered;
}

OccurrencesByRank AlignedSegmentMultiSet::occurrences_in_segment_order() {
    if (!sorted_segments) sort_segments();
    std::vector<std::uint64_t> rank_of(sorted_segments->size());
    // Inverts the sorted list: for `sorted_segments` [2, 0, 1], segment 2 gets rank 0, segment 0
    // rank 1 and segment 1 rank 2.
    for (std::size_t rank = 0; rank < rank_of.size(); ++rank) rank_of[(*sorted_segments)[rank]] = rank;
    return OccurrencesByRank(occurrences.list, rank_of);
}

void LockedSegmentSet::stop_if_broken(Shard& shard) {
    shard.broken.stop_if_broken(
        [] { return fmt::format("{}: the segment set's lock was left broken by a failed job", util::FAILED_RESULT); });
}

std::uint64_t LockedSegmentSet::id_of(const AlignedSegment& segment) {
    Shard& shard = shards_[ShardedSegmentTable::shard_of(segment)];
    std::lock_guard lock(shard.mutex);
    stop_if_broken(shard);
    try {
        // The lookup comes first, so a counter value is drawn only for a segment this shard has
        // not seen; the shard's lock keeps two jobs from adding the same segment.
        if (const auto known = shard.table.find(segment)) return *known;
        // Relaxed order is enough here: each fetch_add still returns a value no other call gets.
        const std::uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
        (void)shard.table.find_or_add(segment, id);
        return id;
    } catch (...) {
        shard.broken.mark();  // the shard's table may be half-grown
        throw;
    }
}

AlignedSegmentMultiSet LockedSegmentSet::take(SegmentOccurrences occurrences, std::span<const std::uint64_t> numbers) {
    AlignedSegmentMultiSet set;
    // Ids run from 0 to count - 1, so the counter sizes the list, and `numbers` must hold one
    // entry per id.
    const std::uint64_t count = next_id_.load();
    if (!numbers.empty() && numbers.size() != count) util::stop("Segment numbers missing for the segment set");
    set.rev_id_lut.resize(count);
    for (std::size_t i = 0; i < shards_.size(); ++i) {
        Shard& shard = shards_[i];
        std::lock_guard lock(shard.mutex);
        stop_if_broken(shard);
        // Renumbering comes before the walk, so each segment lands in `rev_id_lut` at its new
        // number.
        if (!numbers.empty()) shard.table.renumber(numbers);
        shard.table.for_each([&](const AlignedSegment& segment, std::uint64_t id) { set.rev_id_lut[id] = segment; });
        // The shard's table moves into the set, and the locked set keeps an empty one in its
        // place.
        set.data.shard(i) = std::exchange(shard.table, SegmentTable());
    }
    set.cluster_ids.resize(set.rev_id_lut.size());
    set.occurrences = std::move(occurrences);
    // Event ids are places in the list, so the count of events is the list's length.
    set.total_events = set.occurrences.list.size();
    return set;
}

std::uint64_t BatchSegments::id_of(const AlignedSegment& segment) {
    // The cache is made at the first lookup; its slot is the hash's low bits, which works because
    // RECENT is a power of two.
    if (recent_.empty()) recent_.resize(RECENT);
    Recent& recent = recent_[AlignedSegmentHash{}(segment) & (RECENT - 1)];
    // Each slot holds one segment, and a different segment with the same slot replaces it; NO_ID
    // keeps a never-filled slot from matching a default-made segment.
    if (recent.id == NO_ID || recent.segment != segment) recent = {segment, shared_.id_of(segment)};
    return recent.id;
}

}  // namespace tessaly::unannotated
