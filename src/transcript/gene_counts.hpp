#pragma once
// `GeneCounts`: per gene id, the number of the run's transcripts whose
// blocks name it.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "annotation/annotation.hpp"

namespace tessaly::transcript {

// Counts are 32-bit and wrap. A run with novel exon discovery names
// hundreds of thousands of novel exons ("novelexon81"), nearly each in one
// read: those are counted by exon number in a list, the annotation's ids in
// a map. An id counted both ways (an annotated gene whose id reads like a
// novel exon's) has the sum of both counts.
class GeneCounts {
public:
    GeneCounts() = default;
    GeneCounts(std::initializer_list<std::pair<std::string_view, std::int32_t>> counts);  // NOLINT: reads like a map

    // Adds `count` to the id's count, entering the id with 0 first when absent.
    void add(std::string_view id, std::int32_t count);
    // The same for the id of novel exon `number` ("novelexon" and the number).
    void add_novel_exon(std::uint64_t number, std::int32_t count);
    // The id's count; none when the id was never entered.
    [[nodiscard]] std::optional<std::int32_t> find(std::string_view id) const;
    // The id's count; throws std::out_of_range when the id was never entered.
    [[nodiscard]] std::int32_t at(std::string_view id) const;
    [[nodiscard]] bool empty() const { return by_text_.empty() && novel_entered_ == 0; }
    // Every entered id with its count, ordered by id.
    [[nodiscard]] std::vector<std::pair<std::string, std::int32_t>> sorted() const;

    friend bool operator==(const GeneCounts& a, const GeneCounts& b) { return a.sorted() == b.sorted(); }

private:
    static constexpr std::int64_t ABSENT = -1;
    // A novel exon number goes to the list when the list holds it or can
    // grow to it at a bounded cost; an annotated id that merely looks like
    // one may name any number.
    [[nodiscard]] bool fits_list(std::size_t number) const;
    void add_to_list(std::uint64_t number, std::int32_t count);

    std::unordered_map<std::string, std::int32_t, annotation::TextHash, std::equal_to<>> by_text_;
    std::vector<std::int64_t> novel_;  // by exon number: the count as an unsigned 32-bit value, or ABSENT
    std::size_t novel_entered_ = 0;
    bool novel_numbers_in_map_ = false;  // whether the map holds any id that reads as a novel exon's
};

}  // namespace tessaly::transcript
