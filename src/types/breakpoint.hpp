#pragma once
// One side of a junction between two blocks of a read (`Breakpoint`), the
// junction itself with the evidence of both sides (`BreakpointPair`), and the
// event class of a junction (`AlignmentClass`); with their total order, deep
// copy and debug forms.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/shared_list.hpp"
#include "util/shared_text.hpp"

namespace tessaly::types {

// Event class of a pair; no class means a plain fusion ("FUSION").
enum class AlignmentClass : std::uint8_t {
    Overlap = 0,
    ReadThrough = 1,
    SenseAntisense = 2,
    Unannotated = 3,
    PotentialTransSplicing = 4,
};

// "Overlap", "ReadThrough", ...
[[nodiscard]] std::string_view alignment_class_name(AlignmentClass value);

// The outcome of a three-way comparison, kept as a field.
enum class WeightOrder : std::int8_t { Less = -1, Equal = 0, Greater = 1 };

// Less, Equal or Greater from a comparison.
[[nodiscard]] WeightOrder to_weight_order(std::strong_ordering ordering);

// Bits of `Breakpoint::flag`.
namespace breakpoint_flag {
inline constexpr std::int8_t GENE_DIFFERS = 1;
inline constexpr std::int8_t REFERENCE_DIFFERS = 2;
inline constexpr std::int8_t STRAND_DIFFERS = 4;
inline constexpr std::int8_t NEAR_EXON = 8;         // an annotated exon lies near the block's end
inline constexpr std::int8_t IN_GENE_NO_EXON = 16;  // no such exon, but an annotated gene does
}  // namespace breakpoint_flag

// The small fields come last, so that a side takes 40 bytes, not 48: a run
// holds millions of pairs.
struct Breakpoint {
    util::SharedText rname;           // shared by the run's pairs on one reference: never changed once the pair is made
    util::SharedText gid;             // the block's gene label, shared: never changed once the pair is made
    std::int64_t pos = 0;             // junction coordinate, 0-based
    std::uint64_t transcript_id = 0;  // index in the run's list of kept transcripts
    std::int32_t tid = 0;
    std::int8_t flag = 0;
    bool strand = true;  // true for '+'

    bool operator==(const Breakpoint&) const = default;
};

struct BreakpointPair {
    Breakpoint source;  // made from the earlier block
    Breakpoint sink;    // made from the later block
    bool reversed = false;
    WeightOrder weight_compare = WeightOrder::Equal;  // source side vs sink side
    std::int8_t sa = 0;                               // 1: source block supplementary, +2: sink block supplementary
    std::optional<AlignmentClass> readthrough;
    // Mapping qualities and identities of the read's blocks before and after
    // the junction. Like the labels they are shared, not copied: they are
    // set once when the pair is made and never changed in place afterwards.
    util::SharedList<std::uint8_t> mapqs_before;
    util::SharedList<std::uint8_t> mapqs_after;
    util::SharedList<float> identities_before;
    util::SharedList<float> identities_after;
    std::int32_t total_transcript_count = 0;

    // The total order of pairs: reference ids and strands ('+' first) of both
    // sides, positions, labels, reversed, weight_compare, sa, class (none
    // first). Names, transcript ids, flags, qualities and counts take no part.
    [[nodiscard]] static std::strong_ordering compare(const BreakpointPair& a, const BreakpointPair& b);

    // An independent copy of every field. The labels and evidence lists are
    // immutable and so shared with the original; copying allocates nothing.
    [[nodiscard]] BreakpointPair clone() const { return *this; }

    bool operator==(const BreakpointPair&) const = default;
};

// The leading fields of the pair order, compared on their own: reference ids
// and strands of both sides ('+' first), then the positions. Sorting many
// pairs compares these small copies first and reads the pairs only on a tie.
struct PairOrderLead {
    std::int32_t source_tid = 0;
    bool source_minus = false;
    std::int32_t sink_tid = 0;
    bool sink_minus = false;
    std::int64_t source_pos = 0;
    std::int64_t sink_pos = 0;

    [[nodiscard]] static PairOrderLead of(const BreakpointPair& pair) {
        return {pair.source.tid, !pair.source.strand, pair.sink.tid, !pair.sink.strand, pair.source.pos, pair.sink.pos};
    }
    auto operator<=>(const PairOrderLead&) const = default;
};

// Breakpoint { rname: "chr1", tid: 0, ... }
void debug_append(std::string& out, const Breakpoint& breakpoint);
// BreakpointPair { source: Breakpoint { ... }, ..., total_transcript_count: 4 }
void debug_append(std::string& out, const BreakpointPair& pair);
// Less / Equal / Greater
void debug_append(std::string& out, WeightOrder ordering);
// Overlap / ReadThrough / ...
void debug_append(std::string& out, AlignmentClass value);

}  // namespace tessaly::types
