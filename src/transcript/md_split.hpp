#pragma once
// Recovering "=" and "X" operations from an "M" CIGAR with the MD tag: CRAM
// does not keep the distinction (htslib decodes every aligned base as "M")
// but regenerates the MD tag, which tells where the read and the reference
// differ.

#include <string_view>
#include <vector>

#include "transcript/segment.hpp"

namespace tessaly::transcript {

// Writes to `out` the operations of `ops` with every "M" operation split
// into the "=" and "X" runs that `md` gives for its bases; other operations
// are copied. False when `md` is not an MD text that covers exactly the
// reference bases of `ops` (its matches, mismatches and deletions); `out`
// is then unspecified.
[[nodiscard]] bool split_matches_by_md(const std::vector<CigarOp>& ops, std::string_view md, std::vector<CigarOp>& out);

}  // namespace tessaly::transcript
