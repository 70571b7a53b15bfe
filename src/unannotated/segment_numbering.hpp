#pragma once
// Segment numbers in reading order. The batch jobs number a segment when one
// of them first meets it, so with several workers the numbers follow the race
// between the jobs. The collector takes the batches back in reading order and
// renumbers every segment by its first occurrence in that order: the numbers
// a single worker would have given, whatever the number of threads. A run
// with one worker keeps its numbers as they are.

#include <cstdint>
#include <vector>

#include "unannotated/segment_occurrences.hpp"

namespace tessaly::unannotated {

class SegmentNumbering {
public:
    // Renumbers the occurrences of the next batch in reading order, in place,
    // numbering the segments met there for the first time.
    void renumber(SegmentOccurrences& batch);

    // The number in reading order of the segment that the jobs numbered `id`;
    // `id` itself for a segment no renumbered occurrence has named.
    [[nodiscard]] std::uint64_t operator()(std::uint64_t id) const {
        return id < numbers_.size() && numbers_[id] != UNSEEN ? numbers_[id] : id;
    }

    // The number in reading order of every segment the jobs numbered, by
    // their number (`count` of them, 0 .. count - 1): those that no occurrence
    // named (a failed job's) follow the others, in the jobs' order.
    [[nodiscard]] std::vector<std::uint64_t> all(std::uint64_t count) const;

private:
    static constexpr std::uint64_t UNSEEN = ~std::uint64_t{0};
    std::vector<std::uint64_t> numbers_;  // by the jobs' number
    std::uint64_t next_ = 0;
};

}  // namespace tessaly::unannotated
