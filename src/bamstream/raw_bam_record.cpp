/*
 * Turns the bytes of one BAM record, as they sit in a decompressed stream, into the `bam1_t` that
 * htslib's reader would build, and declines every case where that reader does more than copy.
 * `raw_record_length` reads the leading length so a caller can step through the stream.
 * `sizes_fit` checks the fixed fields against that length from the first 36 bytes alone.
 * `take_raw_record` then unpacks the fixed fields, checks them again, pads the name, recomputes
 * the bin and copies the variable part into the record's buffer. It returns before touching
 * `record` when the result is Broken or ForHtslib.
 */
#include "bamstream/raw_bam_record.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <htslib/hts_endian.h>

namespace tessaly::bamstream {
namespace {

constexpr std::size_t LENGTH_BYTES = 4;
// Eight 4-byte little-endian fields follow the length: reference id, position, bin/quality/name
// length, flag/CIGAR count, sequence length, mate reference id, mate position and template length.
constexpr std::size_t FIXED_BYTES = 32;

bam1_core_t fixed_fields(const std::uint8_t* fixed) {
    bam1_core_t core{};
    core.tid = le_to_i32(fixed);
    core.pos = le_to_i32(fixed + 4);
    // One word packs three fields: bin in the high 16 bits, mapping quality in the next 8, name
    // length in the low 8. For example, 0x12345A0B gives bin 0x1234, quality 0x5A and name length
    // 11.
    const std::uint32_t bin_quality_name = le_to_u32(fixed + 8);
    core.bin = static_cast<std::uint16_t>(bin_quality_name >> 16);
    core.qual = static_cast<std::uint8_t>(bin_quality_name >> 8);
    core.l_qname = static_cast<std::uint16_t>(bin_quality_name & 0xff);
    // This is the number of NULs that bring the name to a multiple of four: a name length of 11
    // gives 1, and 12 gives 0.
    core.l_extranul = static_cast<std::uint8_t>(core.l_qname % 4 != 0 ? 4 - core.l_qname % 4 : 0);
    const std::uint32_t flag_cigar = le_to_u32(fixed + 12);
    core.flag = static_cast<std::uint16_t>(flag_cigar >> 16);
    core.n_cigar = flag_cigar & 0xffff;
    core.l_qseq = le_to_i32(fixed + 16);
    core.mtid = le_to_i32(fixed + 20);
    core.mpos = le_to_i32(fixed + 24);
    core.isize = le_to_i32(fixed + 28);
    return core;
}

// The checks of htslib's reader on a record's sizes: its data (after the
// fixed fields, with the name's padding) of `data_length` bytes.
bool sizes_fit(const bam1_core_t& core, std::uint64_t data_length) {
    // `l_data` is an int, so larger data cannot be held. A name length of at least 1 also lets
    // `take_raw_record` read the name's last byte.
    if (data_length > INT_MAX || core.l_qseq < 0 || core.l_qname < 1) return false;
    const auto bases_count = static_cast<std::uint64_t>(core.l_qseq);
    // This is the smallest data the fields demand: 4 bytes per CIGAR op, the name and its padding,
    // bases packed two per byte, and one quality byte per base. For example, 2 ops, name 11,
    // padding 1 and 5 bases give 8+11+1+3+5 = 28.
    const std::uint64_t least_data =
        (std::uint64_t{core.n_cigar} << 2) + core.l_qname + core.l_extranul + ((bases_count + 1) >> 1) + bases_count;
    return least_data <= data_length;
}

// The length of the data of a record of `length` bytes.
std::uint64_t data_length_of(const bam1_core_t& core, std::size_t length) {
    // This counts the bytes after the fixed fields plus the padding htslib inserts after the name.
    return length - LENGTH_BYTES - FIXED_BYTES + core.l_extranul;
}

// Makes room for `bytes` bytes of data, as htslib grows a record's buffer.
bool reserve_data(bam1_t& record, std::size_t bytes) {
    if (bytes <= record.m_data) return true;
    // A buffer the user owns cannot be reallocated, so the caller leaves the record to htslib.
    if ((bam_get_mempolicy(&record) & BAM_USER_OWNS_DATA) != 0) return false;
    // The size doubles from 64 up to the need: 100 bytes give 128.
    std::size_t size = 64;
    while (size < bytes) size *= 2;
    void* grown = std::realloc(record.data, size);
    if (!grown) throw std::bad_alloc();
    record.data = static_cast<std::uint8_t*>(grown);
    record.m_data = static_cast<std::uint32_t>(size);
    return true;
}

}  // namespace

std::size_t raw_record_length(const std::uint8_t* bytes) {
    const std::int32_t block_length = le_to_i32(bytes);
    if (block_length < static_cast<std::int32_t>(FIXED_BYTES)) return 0;
    return LENGTH_BYTES + static_cast<std::size_t>(block_length);
}

bool sizes_fit(const std::uint8_t* bytes) {
    const bam1_core_t core = fixed_fields(bytes + LENGTH_BYTES);
    // When `raw_record_length` gives 0, the subtraction wraps around to a value above INT_MAX,
    // which the check rejects.
    return sizes_fit(core, data_length_of(core, raw_record_length(bytes)));
}

RawRecord take_raw_record(const std::uint8_t* bytes, std::size_t length, int references, bam1_t* record, Bases bases) {
    bam1_core_t core = fixed_fields(bytes + LENGTH_BYTES);
    const std::uint64_t data_length = data_length_of(core, length);
    if (!sizes_fit(core, data_length)) return RawRecord::Broken;
    const auto bases_count = static_cast<std::uint64_t>(core.l_qseq);
    const std::uint8_t* variable = bytes + LENGTH_BYTES + FIXED_BYTES;
    // NULs after the name, up to a multiple of four bytes. A name without
    // its NUL gets one, as htslib gives it: in that padding, or in four more
    // bytes where there was none.
    std::size_t padding = core.l_extranul;
    std::uint64_t kept_data_length = data_length;
    // Here the name's last byte is not a NUL.
    if (variable[core.l_qname - 1] != '\0') {
        if (core.l_extranul > 0) {
            // The first padding byte becomes the name's NUL. For example, a name of 11 bytes with
            // 1 padding byte ends as `l_qname` 12 with `l_extranul` 0.
            --core.l_extranul;
        } else {
            if (data_length > INT_MAX - 4) return RawRecord::Broken;
            kept_data_length += 4;
            padding = 4;
            // Of the 4 added bytes, the first ends the name and the other 3 are extra NULs: 8 name
            // bytes become 12, with `l_extranul` 3.
            core.l_extranul = 3;
        }
    }
    // Reference ids outside the header are rejected by htslib's own reader.
    if (core.tid < -1 || core.tid >= references || core.mtid < -1 || core.mtid >= references) {
        return RawRecord::ForHtslib;
    }
    const std::uint8_t* cigar = variable + core.l_qname;
    if (core.n_cigar > 0) {
        const std::uint32_t first = le_to_u32(cigar);
        // Where the alignment's CIGAR may wait in a CG tag.
        if (core.tid >= 0 && core.pos >= 0 && bam_cigar_op(first) == BAM_CSOFT_CLIP &&
            bam_cigar_oplen(first) == bases_count) {
            return RawRecord::ForHtslib;
        }
        hts_pos_t reference_length = 0;
        hts_pos_t query_length = 0;
        // Bit 1 of an op's type means it consumes query bases, and bit 2 means it consumes the
        // reference.
        for (std::uint32_t i = 0; i < core.n_cigar; ++i) {
            const std::uint32_t op = le_to_u32(cigar + 4 * std::size_t{i});
            const int type = bam_cigar_type(bam_cigar_op(op));
            if (type & 1) query_length += bam_cigar_oplen(op);
            if (type & 2) reference_length += bam_cigar_oplen(op);
        }
        const bool unmapped = (core.flag & BAM_FUNMAP) != 0;
        if (core.l_qseq > 0 && !unmapped && query_length != core.l_qseq) return RawRecord::ForHtslib;
        // An unmapped read or one that spans no reference is binned as covering one base from
        // `pos`. Records without a CIGAR keep the bin from the file.
        if (unmapped || reference_length == 0) reference_length = 1;
        core.bin = static_cast<std::uint16_t>(hts_reg2bin(core.pos, core.pos + reference_length, 14, 5));
    }
    // The bases and qualities lie between the CIGAR and the tags.
    const std::size_t cigar_bytes = 4 * std::size_t{core.n_cigar};
    // When bases are dropped, these are the packed bases plus qualities that are skipped: 5 bases
    // give 3+5 = 8 bytes.
    const std::size_t base_bytes = bases == Bases::Dropped ? ((bases_count + 1) >> 1) + bases_count : 0;
    const std::size_t kept_length = kept_data_length - base_bytes;
    // Only a user-owned buffer makes this fail, and that happens before anything has been written.
    if (!reserve_data(*record, kept_length)) return RawRecord::ForHtslib;
    std::uint8_t* out = record->data;
    std::memcpy(out, variable, core.l_qname);
    std::memset(out + core.l_qname, 0, padding);
    out += core.l_qname + padding;
    std::memcpy(out, cigar, cigar_bytes);
    const std::uint8_t* rest = cigar + cigar_bytes + base_bytes;
    // Everything from the tags to the record's end is copied after the CIGAR.
    std::memcpy(out + cigar_bytes, rest, bytes + length - rest);
    // htslib's `l_qname` counts the name together with all of its NULs.
    core.l_qname = static_cast<std::uint16_t>(core.l_qname + padding);
    if (bases == Bases::Dropped) core.l_qseq = 0;
    record->core = core;
    record->l_data = static_cast<int>(kept_length);
    return RawRecord::Taken;
}

}  // namespace tessaly::bamstream
