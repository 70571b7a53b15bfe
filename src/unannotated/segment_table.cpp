/*
 * Maps segments to ids in an open-addressing table with linear probing, and sums a sharded set's
 * sizes. `find_or_add` grows the array before it probes, so `slot_of` always meets a free slot;
 * `rehash` places every kept slot again at the new size.
 */
#include "unannotated/segment_table.hpp"

#include <algorithm>
#include <numeric>

namespace tessaly::unannotated {

namespace {

constexpr std::size_t FIRST_CAPACITY = 1024;

}  // namespace

std::size_t SegmentTable::slot_of(const AlignedSegment& segment) const {
    // Linear probing from the hash's place; the table is never full.
    const std::size_t mask = slots_.size() - 1;
    // The mask keeps the hash's low bits, which needs a power-of-two length.
    std::size_t i = AlignedSegmentHash{}(segment)&mask;
    while (slots_[i].id != FREE && slots_[i].segment != segment) i = (i + 1) & mask;
    return i;
}

SegmentTable::Found SegmentTable::find_or_add(const AlignedSegment& segment, std::uint64_t new_id) {
    // Growth comes before the search, even for a segment already present: at 1024 slots the 513th
    // segment doubles the array to 2048.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    Slot& slot = slots_[slot_of(segment)];
    if (slot.id != FREE) return {slot.id, false};
    slot.segment = segment;
    slot.id = new_id;
    ++size_;
    return {new_id, true};
}

std::optional<std::uint64_t> SegmentTable::find(const AlignedSegment& segment) const {
    // An empty array has no mask to probe with.
    if (slots_.empty()) return std::nullopt;
    const Slot& slot = slots_[slot_of(segment)];
    if (slot.id == FREE) return std::nullopt;
    return slot.id;
}

void SegmentTable::grow() { rehash(slots_.empty() ? FIRST_CAPACITY : slots_.size() * 2); }

void SegmentTable::rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    for (const Slot& slot : old) {
        if (slot.id != FREE) slots_[slot_of(slot.segment)] = slot;
    }
}

std::size_t ShardedSegmentTable::size() const {
    return std::accumulate(shards_.begin(), shards_.end(), std::size_t{0},
                           [](std::size_t total, const SegmentTable& shard) { return total + shard.size(); });
}

}  // namespace tessaly::unannotated
