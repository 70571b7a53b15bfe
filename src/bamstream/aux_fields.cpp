/*
 * Walks a record's auxiliary data one field at a time: two tag bytes, a type byte, then the value.
 * value_size measures each value so the walk can step to the next field, and ConversionTags keeps
 * the type-byte pointer of the first SA, im, CB, XC, CR and MD field. Fixed types take their size
 * from fixed_size, Z and H run to their nul, and B arrays take a 5-byte header plus count times
 * element size. A value that does not fit before the end of the record's data ends the scan.
 */
#include "bamstream/aux_fields.hpp"

#include <cstring>

namespace tessaly::bamstream {
namespace {

// Bytes of one value of a fixed-size type; 0 for other types.
std::size_t fixed_size(std::uint8_t type) {
    switch (type) {
        case 'A':
        case 'c':
        case 'C':
            return 1;
        case 's':
        case 'S':
            return 2;
        case 'i':
        case 'I':
        case 'f':
            return 4;
        case 'd':
            return 8;
        default:
            return 0;
    }
}

// Bytes of the value at `value` (after the type byte), or 0 when the value
// does not fit before `end`.
std::size_t value_size(std::uint8_t type, const std::uint8_t* value, const std::uint8_t* end) {
    // For example, an 'i' value needs 4 bytes before `end`, else 0.
    if (const std::size_t size = fixed_size(type)) return value + size <= end ? size : 0;
    if (type == 'Z' || type == 'H') {
        const void* nul = std::memchr(value, 0, static_cast<std::size_t>(end - value));
        // The size includes the nul; text with no nul before `end` gives 0.
        return nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - value) + 1 : 0;
    }
    // The subtype byte and the 4-byte count come first: subtype 'S' with count 3 gives 5 + 2 * 3 =
    // 11 bytes.
    if (type == 'B' && value + 5 <= end) {
        const std::size_t element = fixed_size(value[0]);
        std::uint32_t count = 0;
        std::memcpy(&count, value + 1, 4);
        const std::size_t size = 5 + element * count;
        // An unknown subtype has element size 0, so it gives 0 and ends the scan.
        return element && size <= static_cast<std::size_t>(end - value) ? size : 0;
    }
    return 0;
}

}  // namespace

ConversionTags find_conversion_tags(const bam1_t& record) {
    ConversionTags tags;
    const std::uint8_t* p = bam_get_aux(&record);
    const std::uint8_t* end = record.data + record.l_data;
    // Three bytes are the least a field can hold: its tag and its type.
    while (p + 3 <= end) {
        const std::uint8_t* typed = p + 2;
        const std::size_t size = value_size(typed[0], typed + 1, end);
        if (size == 0) break;
        const auto set = [&](const std::uint8_t*& slot) {
            // Only the first field of a tag is kept; later duplicates are skipped over.
            if (!slot) slot = typed;
        };
        if (p[0] == 'S' && p[1] == 'A')
            set(tags.sa);
        else if (p[0] == 'i' && p[1] == 'm')
            set(tags.im);
        else if (p[0] == 'C' && p[1] == 'B')
            set(tags.cb);
        else if (p[0] == 'X' && p[1] == 'C')
            set(tags.xc);
        else if (p[0] == 'C' && p[1] == 'R')
            set(tags.cr);
        else if (p[0] == 'M' && p[1] == 'D')
            set(tags.md);
        // Steps past the type byte and the value to the next field's tag.
        p = typed + 1 + size;
    }
    return tags;
}

}  // namespace tessaly::bamstream
