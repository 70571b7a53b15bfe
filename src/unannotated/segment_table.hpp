#pragma once
// `SegmentTable`: the segment -> segment id map of the segment set. One flat
// array probed in place: a run adds hundreds of thousands of distinct
// segments, one at a time under a lock, and a table that allocates a node per
// segment would make every new segment an allocation held under that lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "unannotated/aligned_segment.hpp"

namespace tessaly::unannotated {

class SegmentTable {
public:
    struct Found {
        std::uint64_t id;
        bool added;  // true when the segment was not there before
    };

    // The id of `segment`; when absent, it is added with the id `new_id`.
    [[nodiscard]] Found find_or_add(const AlignedSegment& segment, std::uint64_t new_id);
    [[nodiscard]] std::optional<std::uint64_t> find(const AlignedSegment& segment) const;
    // Calls `visit(segment, id)` for every segment, in no particular order.
    template <class Visit>
    void for_each(Visit&& visit) const {
        for (const Slot& slot : slots_) {
            if (slot.id != FREE) visit(slot.segment, slot.id);
        }
    }

    // Gives every segment the id `numbers[id]`.
    void renumber(std::span<const std::uint64_t> numbers) {
        for (Slot& slot : slots_) {
            if (slot.id != FREE) slot.id = numbers[slot.id];
        }
    }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }

private:
    static constexpr std::uint64_t FREE = ~std::uint64_t{0};
    struct Slot {
        AlignedSegment segment;
        std::uint64_t id = FREE;
    };

    [[nodiscard]] std::size_t slot_of(const AlignedSegment& segment) const;
    void grow();
    void rehash(std::size_t capacity);

    std::vector<Slot> slots_;  // a power of two long, at most half full
    std::size_t size_ = 0;
};

// Segments split into tables of their own by the top bits of their hash (a
// table places them by the low bits). The batch jobs fill the shards each
// behind a lock of its own; the run's set then takes the shards over whole,
// rather than add every segment once more.
class ShardedSegmentTable {
public:
    static constexpr std::size_t SHARD_BITS = 6;
    static constexpr std::size_t SHARDS = std::size_t{1} << SHARD_BITS;

    [[nodiscard]] static std::size_t shard_of(const AlignedSegment& segment) {
        return static_cast<std::uint64_t>(AlignedSegmentHash{}(segment)) >> (64 - SHARD_BITS);
    }

    [[nodiscard]] SegmentTable::Found find_or_add(const AlignedSegment& segment, std::uint64_t new_id) {
        return shards_[shard_of(segment)].find_or_add(segment, new_id);
    }
    [[nodiscard]] std::optional<std::uint64_t> find(const AlignedSegment& segment) const {
        return shards_[shard_of(segment)].find(segment);
    }
    [[nodiscard]] SegmentTable& shard(std::size_t index) { return shards_[index]; }

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const { return size() == 0; }

private:
    std::array<SegmentTable, SHARDS> shards_;
};

}  // namespace tessaly::unannotated
