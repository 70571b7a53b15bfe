/*
 * Turns one BAM record into a transcript. `fill_primary` reads the record's own alignment into the
 * first segment, and each entry of the "SA" tag becomes a further segment. With MD splitting, the
 * primary's "M" operations are first rewritten as "="/"X" runs. `walk_cigar` then cuts every
 * segment into blocks appended to the transcript's intervals; each block is checked against the
 * 32-bit range, and the blocks of all segments are sorted together. Scratch vectors and the
 * transcript's buffers are cleared or resized, not rebuilt, so their storage is reused across
 * records.
 */
#include "transcript/from_record.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "bamstream/aux_debug.hpp"
#include "transcript/block_order.hpp"
#include "transcript/cigar.hpp"
#include "transcript/cigar_walk.hpp"
#include "transcript/md_split.hpp"
#include "transcript/sa_entry.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {
namespace {

// A text tag's value; nothing when absent; `on_other_type` decides otherwise.
template <class OnOtherType>
const char* text_tag(const std::uint8_t* value, OnOtherType&& on_other_type) {
    // The value starts with its one-character type, and text ("Z") follows it directly.
    // `on_other_type` may stop, or return a replacement such as nullptr to treat the tag as
    // absent.
    if (!value) return nullptr;
    if (value[0] != 'Z') return on_other_type(value);
    return reinterpret_cast<const char*>(value + 1);
}

// Pieces of `text` between `separator`s; a final empty piece is dropped.
template <class OnPiece>
void split_pieces(std::string_view text, char separator, OnPiece&& on_piece) {
    // Traced on "a;b;": the pieces "a" and "b", then the text is empty and the loop ends. "a;;b"
    // gives "a", "" and "b", and empty text gives no pieces.
    while (!text.empty()) {
        const auto at = text.find(separator);
        on_piece(text.substr(0, at));
        if (at == std::string_view::npos) return;
        text.remove_prefix(at + 1);
    }
}

std::string_view record_name(const bam1_t& record) {
    std::string_view name(bam_get_qname(&record), record.core.l_qname);
    while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
    return name;
}

// Replaces the "M" operations of the primary segment by the "="/"X" runs of
// the record's MD tag; without one, the "M" operation stops the job.
void split_primary_matches(const bam1_t& record, const bamstream::ConversionTags& tags, Segment& segment,
                           std::vector<CigarOp>& split) {
    const auto is_match = [](const CigarOp& op) { return op.kind == CigarKind::Match; };
    // A segment without "M" is left as it is, even when there is no MD tag.
    if (std::none_of(segment.ops.begin(), segment.ops.end(), is_match)) return;
    // An MD tag that is not text is treated as absent.
    const char* md = text_tag(tags.md, [](const std::uint8_t*) -> const char* { return nullptr; });
    if (!md) {
        stop_on_match_operation(segment,
                                " (a CRAM record keeps no =/X operations, and this one has no MD tag "
                                "to tell its matches from its mismatches)");
    }
    if (!split_matches_by_md(segment.ops, md, split)) {
        util::stop(fmt::format("The MD tag {} of read {} does not fit its CIGAR {}", util::debug_string(md),
                               util::debug_string(record_name(record)), cigar_text(segment.ops)));
    }
    // Swapping rather than copying leaves the old operation buffer in scratch, ready to be
    // overwritten by the next record's split.
    segment.ops.swap(split);
}

void fill_primary(const bam1_t& record, const std::vector<std::string>& target_names, util::RecentText& names,
                  Segment& segment) {
    const std::int32_t tid = record.core.tid;
    const bool named = tid >= 0 && static_cast<std::size_t>(tid) < target_names.size();
    // A reference index outside the header's names is recorded as "."; a negative one is stopped
    // later, in `from_record`.
    segment.rname = names.get(named ? std::string_view(target_names[tid]) : std::string_view("."));
    segment.ops.clear();
    const std::uint32_t* cigar = bam_get_cigar(&record);
    for (std::uint32_t i = 0; i < record.core.n_cigar; ++i) {
        const std::uint32_t code = bam_cigar_op(cigar[i]);
        // The cast below takes BAM's numeric operation codes, up to that of `Mismatch`, as
        // `CigarKind` values; any larger code stops the job.
        if (code > static_cast<std::uint32_t>(CigarKind::Mismatch)) util::stop("Unexpected cigar operation");
        segment.ops.push_back(CigarOp{static_cast<CigarKind>(code), bam_cigar_oplen(cigar[i])});
    }
    segment.pos = record.core.pos;
    segment.strand = (record.core.flag & BAM_FREVERSE) == 0;
    segment.supplementary = false;
    segment.mapq = record.core.qual;
}

// `segment` as an "SA" entry gives it: the position is 1-based.
std::string entry_text(const Segment& segment) {
    // Non-negative positions are raised to 1-based in unsigned arithmetic, so the largest signed
    // position cannot overflow; 0-based 99 prints as 100.
    const std::string position = segment.pos >= 0 ? std::to_string(static_cast<std::uint64_t>(segment.pos) + 1)
                                                  : std::to_string(segment.pos + 1);
    return fmt::format("{},{},{},{}", segment.rname, position, segment.strand ? '+' : '-', cigar_text(segment.ops));
}

[[noreturn]] void stop_out_of_range(std::string_view read_name, const Segment& segment) {
    util::stop(fmt::format("Read {} has an alignment that would end past the largest position: {}",
                           util::debug_string(read_name), entry_text(segment)));
}

// The annotation, the events and the novel-exon files hold 32-bit positions,
// as BAM does: a block beyond them would be looked up at a position cut to
// 32 bits. The lowest one stays free for the event start one base before a
// block.
bool fits_32_bits(const types::Interval& block) {
    // The low end is strict: a block at -2^31 would put the event start one base before it out of
    // 32-bit range. An end of exactly 2^31 - 1 is still accepted.
    return block.pos > std::numeric_limits<std::int32_t>::min() &&
           block.end <= std::numeric_limits<std::int32_t>::max();
}

[[noreturn]] void stop_past_32_bits(std::string_view read_name, const Segment& segment, const types::Interval& block) {
    util::stop(
        fmt::format("Read {} has an alignment with a block at {}-{}, outside the positions tessaly "
                    "supports (from -2^31 + 1 to 2^31 - 1): {}",
                    util::debug_string(read_name), block.pos, block.end, entry_text(segment)));
}

void set_merged_names_and_barcode(const bamstream::ConversionTags& tags, Transcript& transcript) {
    // Both are reset first because `transcript` is reused: a record without these tags must not
    // keep the previous record's names or barcode.
    transcript.read_names.reset();
    transcript.cell_barcode.reset();
    const char* merged = text_tag(tags.im, [](const std::uint8_t* value) -> const char* {
        util::stop("Unexpected im tag format: " + bamstream::aux_debug(value));
    });
    if (merged) {
        auto& names = transcript.read_names.emplace({});
        // A trailing comma in the "im" tag produces no empty name.
        split_pieces(merged, ',', [&](std::string_view piece) { names.emplace_back(piece); });
    }
    // The first barcode tag present decides, even when it is not text.
    for (const std::uint8_t* tag : {tags.cb, tags.xc, tags.cr}) {
        if (!tag) continue;
        // A present but non-text tag ends the search with no barcode, rather than falling through
        // to the next tag.
        if (tag[0] == 'Z') transcript.cell_barcode.emplace(reinterpret_cast<const char*>(tag + 1));
        break;
    }
}

}  // namespace

const char* sa_tag_text(const bamstream::ConversionTags& tags) {
    return text_tag(tags.sa, [](const std::uint8_t* value) -> const char* {
        util::stop("Unexpected SA tag format: " + bamstream::aux_debug(value));
    });
}

void from_record(const bam1_t& record, const bamstream::ConversionTags& tags, bamstream::MatchOps match_ops,
                 const std::vector<std::string>& target_names, const NameToTid& name_to_tid,
                 std::int32_t min_segment_length, RecordScratch& scratch, Transcript& transcript) {
    auto& segments = scratch.segments;
    // Resizing to one keeps the vector's capacity. The primary always comes first, so
    // `segments[0]` is the one MD splitting applies to.
    segments.resize(1);
    fill_primary(record, target_names, scratch.reference_names, segments[0]);
    if (const char* sa = sa_tag_text(tags)) {
        split_pieces(sa, ';', [&](std::string_view entry) {
            try {
                // Only the SA entry's own errors are caught here, and they are rethrown with the
                // read's name added.
                segments.push_back(parse_sa_entry(entry));
            } catch (const util::StopError& error) {
                // The entry alone does not say where to look for it.
                util::stop(fmt::format("{} (in the SA tag of read {})", error.what(),
                                       util::debug_string(record_name(record))));
            }
        });
    }
    // This check runs after the SA tag is parsed, so a malformed SA entry is reported before a
    // negative reference index.
    if (record.core.tid < 0) {
        util::stop("Record(tid: " + std::to_string(record.core.tid) + ", pos: " + std::to_string(record.core.pos) +
                   ")");
    }
    // Only the primary segment is split: an "M" operation in an SA segment reaches `walk_cigar`,
    // which stops on it.
    if (match_ops == bamstream::MatchOps::SplitByMd)
        split_primary_matches(record, tags, segments[0], scratch.split_ops);

    transcript.intervals.clear();
    transcript.flags = 0;
    transcript.name = record_name(record);
    set_merged_names_and_barcode(tags, transcript);

    for (const auto& segment : segments) {
        const auto found = name_to_tid.find(segment.rname.view());
        if (found == name_to_tid.end()) util::stop(std::string(util::MISSING_VALUE));
        if (found->second < 0) util::stop("assertion failed: tid >= 0");
        // Blocks of earlier segments are already checked, so only those this walk appends are
        // tested below.
        const std::size_t first_block = transcript.intervals.size();
        if (walk_cigar(segment, found->second, min_segment_length, transcript.intervals) == WalkResult::OutOfRange) {
            stop_out_of_range(transcript.name, segment);
        }
        for (std::size_t i = first_block; i < transcript.intervals.size(); ++i) {
            if (!fits_32_bits(transcript.intervals[i]))
                stop_past_32_bits(transcript.name, segment, transcript.intervals[i]);
        }
    }
    // Each segment's blocks are appended in walk order; only here are the blocks of all segments
    // put into block order together.
    sort_blocks(transcript.intervals);
}

}  // namespace tessaly::transcript
