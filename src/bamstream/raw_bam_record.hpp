#pragma once
// Turns the bytes of one BAM record, as they lie in the decompressed stream,
// into the record htslib's reader makes of them: the same core fields, the
// name padded with NULs to a multiple of four, the bin computed anew from
// the CIGAR. Only for plain records: whatever htslib's reader would mend,
// convert or reject is left to htslib itself.

#include <cstddef>
#include <cstdint>

#include <htslib/sam.h>

namespace tessaly::bamstream {

// The length of the record whose first bytes (its 4-byte length) are at
// `bytes`, those 4 bytes included; 0 when the length is below the 32 bytes
// of the fixed fields, and the stream cannot be followed past it.
[[nodiscard]] std::size_t raw_record_length(const std::uint8_t* bytes);

// Whether the fixed fields of the record whose first 36 bytes (its length
// and fixed fields) are at `bytes` fit its length. htslib's reader makes
// room for the whole record when they do, before it reads the rest.
[[nodiscard]] bool sizes_fit(const std::uint8_t* bytes);

// Whether a record read keeps its bases and base qualities.
enum class Bases : std::uint8_t { Kept, Dropped };

enum class RawRecord {
    Taken,  // `record` holds it
    // The bytes hold a record, but htslib's reader does more with it than
    // copy it: it reads the CIGAR of a long alignment out of its CG tag,
    // rejects a CIGAR whose query length differs from the bases or a
    // reference id outside the header.
    ForHtslib,
    // The fields disagree with the record's length: the stream cannot be
    // followed past it.
    Broken,
};

// Fills `record` from the `length` bytes at `bytes` (a whole record, its
// length first; `length` from `raw_record_length`). `references` is the
// number of reference sequences in the header. With `Bases::Dropped` the
// record gets no bases and qualities (`l_qseq` 0): all that is copied of a
// long read is its name, CIGAR and tags.
[[nodiscard]] RawRecord take_raw_record(const std::uint8_t* bytes, std::size_t length, int references, bam1_t* record,
                                        Bases bases = Bases::Kept);

}  // namespace tessaly::bamstream
