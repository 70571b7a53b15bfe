#include "unannotated/aligned_segment_multiset.hpp"

#include <numeric>

#include <fmt/format.h>

#include "parallel/global_pool.hpp"
#include "util/stop.hpp"

namespace tessaly::unannotated {

std::uint64_t AlignedSegmentMultiSet::insert(const AlignedSegment& segment, std::string read_name) {
    AlignedSegmentDatum occurrence{total_events, AlignedSegmentMetadata{std::move(read_name)}};
    auto [entry, added] = data.try_emplace(segment);
    if (added) {
        entry->second.segment_id = rev_id_lut.size();
        rev_id_lut.push_back(segment);
    }
    entry->second.data.push_back(std::move(occurrence));
    ++total_events;
    return entry->second.segment_id;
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

void LockedSegmentSet::stop_if_broken() {
    broken_.stop_if_broken(
        fmt::format("{}: the segment set's lock was left broken by a failed job", util::FAILED_RESULT));
}

std::uint64_t LockedSegmentSet::insert(const AlignedSegment& segment, std::string_view read_name) {
    std::string name(read_name);
    std::lock_guard lock(mutex_);
    stop_if_broken();
    try {
        return set_.insert(segment, std::move(name));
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
