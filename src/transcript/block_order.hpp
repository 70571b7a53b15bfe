#pragma once
// Block order: the order of a transcript's blocks that every later step
// relies on ("consecutive blocks" means consecutive in this order), and the
// runs of consecutive blocks on one reference and strand.

#include <compare>
#include <span>
#include <vector>

#include "types/interval.hpp"

namespace tessaly::transcript {

// qstart, qend, tid (all signed, ascending), strand ('-' first), gid (bytes).
[[nodiscard]] std::strong_ordering block_order(const types::Interval& a, const types::Interval& b);

// Sorts stably into block order: equal blocks keep the order they were made in.
void sort_blocks(std::vector<types::Interval>& blocks);

// Runs of consecutive blocks with equal (tid, strand), as views into `blocks`
// in order; a reference and strand that come back start a new run.
[[nodiscard]] std::vector<std::span<const types::Interval>> group_by_reference(std::span<const types::Interval> blocks);

}  // namespace tessaly::transcript
