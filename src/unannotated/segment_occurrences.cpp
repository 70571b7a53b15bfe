/*
 * Keeps read names as one text with end offsets and occurrences as flat records, and regroups
 * occurrences by a given segment order with a counting sort. `append` joins batches by shifting
 * the later batch's name indices past the names already held.
 */
#include "unannotated/segment_occurrences.hpp"

namespace tessaly::unannotated {

std::uint64_t ReadNames::add(std::string_view name) {
    // Only the last name is compared, so a read whose blocks are not adjacent gets a second index.
    if (!ends_.empty() && (*this)[ends_.size() - 1] == name) return ends_.size() - 1;
    text_ += name;
    ends_.push_back(text_.size());
    return ends_.size() - 1;
}

std::uint64_t ReadNames::append(const ReadNames& later) {
    const std::uint64_t first = ends_.size();
    const std::uint64_t offset = text_.size();
    text_ += later.text_;
    // Each later end is moved by the length of the text already held; a name repeated across the
    // join is kept twice.
    for (const std::uint64_t end : later.ends_) ends_.push_back(offset + end);
    return first;
}

void SegmentOccurrences::append(const SegmentOccurrences& later) {
    const std::uint64_t first_name = read_names.append(later.read_names);
    for (const SegmentOccurrence& occurrence : later.list)
        list.push_back({occurrence.segment_id, first_name + occurrence.read_name});
}

OccurrencesByRank::OccurrencesByRank(std::span<const SegmentOccurrence> occurrences,
                                     std::span<const std::uint64_t> rank_of)
    : starts_(rank_of.size() + 1, 0), events_(occurrences.size()) {
    // A counting sort: the occurrences of each rank are counted, each rank
    // gets its room, and a pass in event order fills it.
    for (const SegmentOccurrence& occurrence : occurrences) ++starts_[rank_of[occurrence.segment_id] + 1];
    for (std::size_t rank = 1; rank < starts_.size(); ++rank) starts_[rank] += starts_[rank - 1];
    std::vector<std::uint64_t> next(starts_.begin(), starts_.end() - 1);
    for (std::uint64_t event = 0; event < occurrences.size(); ++event) {
        const SegmentOccurrence& occurrence = occurrences[event];
        // Example: ranks {1, 0} and segments 0, 1, 0 put event 1 at rank 0, then events 0 and 2 at
        // rank 1.
        events_[next[rank_of[occurrence.segment_id]]++] = {event, occurrence.read_name};
    }
}

}  // namespace tessaly::unannotated
