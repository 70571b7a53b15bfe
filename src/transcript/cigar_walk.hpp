#pragma once
// The CIGAR walk: cutting one alignment (`Segment`) into aligned blocks at
// its introns, with each block's range on the read as sequenced, its edits
// and its identity.

#include <cstdint>
#include <vector>

#include "transcript/segment.hpp"
#include "types/interval.hpp"

namespace tessaly::transcript {

// Appends the blocks of `segment` (reference index `tid`) to `blocks` in walk
// order: from the read's first sequenced base, so a reverse-strand segment is
// walked from its last operation. Blocks shorter than `min_segment_length` on
// the read are dropped. Stops on an "M" operation: only =/X are accepted.
void walk_cigar(const Segment& segment, std::int32_t tid, std::int32_t min_segment_length,
                std::vector<types::Interval>& blocks);

}  // namespace tessaly::transcript
