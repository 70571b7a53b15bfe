#include "unannotated/aligned_segment_multiset.hpp"

#include <numeric>

#include <fmt/format.h>

#include "parallel/global_pool.hpp"
#include "util/stop.hpp"

namespace tessaly::unannotated {

std::uint64_t AlignedSegmentMultiSet::insert(const AlignedSegment& segment, std::string_view read_name) {
    const auto [id, added] = data.find_or_add(segment, rev_id_lut.size());
    if (added) {
        rev_id_lut.push_back(segment);
        cluster_ids.emplace_back();
    }
    occurrences.push_back({id, read_names.add(read_name)});
    ++total_events;
    return id;
}

void AlignedSegmentMultiSet::sort_segments() {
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
    for (std::uint64_t event = 0; event < occurrences.size(); ++event) {
        if (occurrences[event].segment_id != *id) continue;
        gathered.data.push_back({event, {std::string(read_names[occurrences[event].read_name])}});
    }
    return gathered;
}

OccurrencesByRank AlignedSegmentMultiSet::occurrences_in_segment_order() {
    if (!sorted_segments) sort_segments();
    std::vector<std::uint64_t> rank_of(sorted_segments->size());
    for (std::size_t rank = 0; rank < rank_of.size(); ++rank) rank_of[(*sorted_segments)[rank]] = rank;
    return OccurrencesByRank(occurrences, rank_of);
}

void LockedSegmentSet::stop_if_broken() {
    broken_.stop_if_broken(
        fmt::format("{}: the segment set's lock was left broken by a failed job", util::FAILED_RESULT));
}

std::uint64_t LockedSegmentSet::insert(const AlignedSegment& segment, std::string_view read_name) {
    std::lock_guard lock(mutex_);
    stop_if_broken();
    try {
        return set_.insert(segment, read_name);
    } catch (...) {
        broken_.mark();  // the set may be half-updated
        throw;
    }
}

AlignedSegmentMultiSet LockedSegmentSet::take() {
    std::lock_guard lock(mutex_);
    stop_if_broken();
    return std::move(set_);
}

}  // namespace tessaly::unannotated
