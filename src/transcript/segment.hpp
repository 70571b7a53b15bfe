#pragma once
// `Segment`: one alignment of a read (the primary record or one "SA" entry)
// before its CIGAR walk cuts it into blocks. Lives only while one record is
// converted.

#include <cstdint>
#include <string>
#include <vector>

#include "util/shared_text.hpp"

namespace tessaly::transcript {

// CIGAR operation codes in the BAM numbering.
enum class CigarKind : std::uint8_t {
    Match = 0,      // M
    Insertion,      // I
    Deletion,       // D
    Skip,           // N
    SoftClip,       // S
    HardClip,       // H
    Pad,            // P
    SequenceMatch,  // =
    Mismatch,       // X
};

// "MIDNSHP=X"[code]
[[nodiscard]] char cigar_letter(CigarKind kind);

struct CigarOp {
    CigarKind kind = CigarKind::Match;
    std::uint32_t length = 0;

    bool operator==(const CigarOp&) const = default;
};

struct Segment {
    util::SharedText rname;      // reference name ("." for a primary record outside the header); its blocks share it
    std::vector<CigarOp> ops;    // CIGAR operations in record order
    std::int64_t pos = 0;        // 0-based leftmost reference position
    bool strand = true;          // true for '+'
    bool supplementary = false;  // true for an "SA" entry
    std::uint8_t mapq = 0;

    bool operator==(const Segment&) const = default;
};

}  // namespace tessaly::transcript
