/*
 * Renumbers segment ids in the order batches arrive: an id takes the next number when an
 * occurrence first names it, and `all` numbers every id.
 */
#include "unannotated/segment_numbering.hpp"

#include <algorithm>

namespace tessaly::unannotated {

void SegmentNumbering::renumber(SegmentOccurrences& batch) {
    for (SegmentOccurrence& occurrence : batch.list) {
        const std::uint64_t id = occurrence.segment_id;
        // Growth at least doubles, keeping resizing cheap; new entries read UNSEEN.
        if (id >= numbers_.size()) numbers_.resize(std::max<std::size_t>(id + 1, 2 * numbers_.size()), UNSEEN);
        if (numbers_[id] == UNSEEN) numbers_[id] = next_++;
        occurrence.segment_id = numbers_[id];
    }
}

std::vector<std::uint64_t> SegmentNumbering::all(std::uint64_t count) const {
    std::vector<std::uint64_t> numbers(count);
    std::uint64_t next = next_;
    for (std::uint64_t id = 0; id < count; ++id) {
        // Ids never met take numbers after every given one, in id order.
        numbers[id] = id < numbers_.size() && numbers_[id] != UNSEEN ? numbers_[id] : next++;
    }
    return numbers;
}

}  // namespace tessaly::unannotated
