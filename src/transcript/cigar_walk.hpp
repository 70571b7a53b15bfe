#pragma once
// The CIGAR walk: cutting one alignment (`Segment`) into aligned blocks at
// its introns, with each block's range on the read as sequenced, its edits
// and its identity.

#include <cstdint>
#include <string_view>
#include <vector>

#include "transcript/segment.hpp"
#include "types/interval.hpp"

namespace tessaly::transcript {

enum class WalkResult {
    Walked,
    // The segment would end past the largest 64-bit position (or its
    // lengths add up past it): nothing was appended.
    OutOfRange,
};

// Appends the blocks of `segment` (reference index `tid`) to `blocks` in walk
// order: from the read's first sequenced base, so a reverse-strand segment is
// walked from its last operation. Blocks shorter than `min_segment_length` on
// the read are dropped. Stops on an "M" operation: only =/X are accepted.
[[nodiscard]] WalkResult walk_cigar(const Segment& segment, std::int32_t tid, std::int32_t min_segment_length,
                                    std::vector<types::Interval>& blocks);

// Stops with the message for an "M" operation in `segment`, followed by `why`
// (empty, or a sentence that says why no =/X operations could be had); for
// an SA entry, a second line tells how to prepare minimap2 output.
[[noreturn]] void stop_on_match_operation(const Segment& segment, std::string_view why = {});

}  // namespace tessaly::transcript
