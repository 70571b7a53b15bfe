#pragma once
// How the segment set keeps its occurrences: one flat record per occurrence,
// in event order, and the read names in one shared text. A run collects
// millions of occurrences; a string and a list entry of their own for each
// would be as many allocations.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::unannotated {

// The names of the reads that contributed occurrences, each kept once per
// run of occurrences of one read.
class ReadNames {
public:
    // The index of `name`: the one added last when it is the same name (the
    // blocks of one read come one after another), else a new one.
    [[nodiscard]] std::uint64_t add(std::string_view name);
    [[nodiscard]] std::string_view operator[](std::uint64_t index) const {
        const std::uint64_t start = index == 0 ? 0 : ends_[index - 1];
        return std::string_view(text_).substr(start, ends_[index] - start);
    }
    [[nodiscard]] std::size_t size() const { return ends_.size(); }
    // Appends every name of `later`, in order, and returns the index that
    // its first name gets here.
    std::uint64_t append(const ReadNames& later);

private:
    std::string text_;                 // every name, one after another
    std::vector<std::uint64_t> ends_;  // where each name ends in `text_`
};

// One occurrence: the segment that a read's block lies on and the read's
// name, an index into the set's `ReadNames`. Its event id is its place in
// the set's list of occurrences.
struct SegmentOccurrence {
    std::uint64_t segment_id = 0;
    std::uint64_t read_name = 0;
};

// Occurrences in the order they were recorded, with the names they refer to.
struct SegmentOccurrences {
    std::vector<SegmentOccurrence> list;
    ReadNames read_names;

    void add(std::uint64_t segment_id, std::string_view read_name) {
        list.push_back({segment_id, read_names.add(read_name)});
    }
    // Appends the occurrences of `later` after these, in their order.
    void append(const SegmentOccurrences& later);
};

// An occurrence as written out: its event id and its read name's index.
struct EventRef {
    std::uint64_t event_id = 0;
    std::uint64_t read_name = 0;
};

// The occurrences regrouped by segment, the segments in a given order and
// the occurrences of each in event order: what the unannotated-segments file
// lists, read from front to back.
class OccurrencesByRank {
public:
    // `rank_of[segment id]` is the segment's place in the order.
    OccurrencesByRank(std::span<const SegmentOccurrence> occurrences, std::span<const std::uint64_t> rank_of);

    // The occurrences of the segment at place `rank`.
    [[nodiscard]] std::span<const EventRef> of_rank(std::size_t rank) const {
        return std::span<const EventRef>(events_).subspan(starts_[rank], starts_[rank + 1] - starts_[rank]);
    }

private:
    std::vector<std::uint64_t> starts_;  // per rank, and the total last
    std::vector<EventRef> events_;
};

}  // namespace tessaly::unannotated
