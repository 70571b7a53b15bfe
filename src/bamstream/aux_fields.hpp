#pragma once
// The auxiliary fields that record conversion reads, found in one pass over
// a record's auxiliary data instead of one search per tag.

#include <cstdint>

#include <htslib/sam.h>

namespace tessaly::bamstream {

// Each pointer as bam_aux_get gives it (the type byte, then the value) for
// the first field of that tag; null when the record has none.
struct ConversionTags {
    const std::uint8_t* sa = nullptr;
    const std::uint8_t* im = nullptr;
    const std::uint8_t* cb = nullptr;
    const std::uint8_t* xc = nullptr;
    const std::uint8_t* cr = nullptr;
    const std::uint8_t* md = nullptr;
};

// Scans the record's auxiliary data once. Data that ends inside a field ends
// the scan: the fields after the damage count as absent.
[[nodiscard]] ConversionTags find_conversion_tags(const bam1_t& record);

}  // namespace tessaly::bamstream
