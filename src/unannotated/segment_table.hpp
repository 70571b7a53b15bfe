#pragma once
// `SegmentTable`: the segment -> segment id map of the segment set. One flat
// array probed in place: a run adds hundreds of thousands of distinct
// segments, one at a time under a lock, and a table that allocates a node per
// segment would make every new segment an allocation held under that lock.

#include <cstddef>
#include <cstdint>
#include <optional>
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
    // Makes room for `count` segments in all, so that adding them does not grow the table.
    void reserve(std::size_t count);
    // Calls `visit(segment, id)` for every segment, in no particular order.
    template <class Visit>
    void for_each(Visit&& visit) const {
        for (const Slot& slot : slots_) {
            if (slot.id != FREE) visit(slot.segment, slot.id);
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

}  // namespace tessaly::unannotated
