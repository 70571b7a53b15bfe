#pragma once
// One entry of a record's "SA" tag (reference name, 1-based position, strand,
// CIGAR, mapping quality, edit distance) as a supplementary `Segment`.

#include <string_view>

#include "transcript/segment.hpp"

namespace tessaly::transcript {

// Parses one entry (without its ';'). A missing field, a field that is not a
// number of its type, or a malformed CIGAR stops the batch job (StopError).
[[nodiscard]] Segment parse_sa_entry(std::string_view entry);

}  // namespace tessaly::transcript
