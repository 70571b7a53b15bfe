/*
 * Gives the event classes their names, orders breakpoint pairs, turns a three-way comparison into
 * a WeightOrder field, and writes the debug forms of sides, pairs and enums.
 * `BreakpointPair::compare` first compares the small `PairOrderLead` copies, which are also the
 * key `sort_pairs` sorts by before it reads whole pairs. Only on a tie does it read the gene
 * labels and the flag-like fields. Each debug form writes its fields through one
 * `util::DebugRecord`, closed by `finish`.
 */
#include "types/breakpoint.hpp"

#include "util/debug_form.hpp"

namespace tessaly::types {
namespace {

// Absent first, then by class number.
std::strong_ordering class_order(const std::optional<AlignmentClass>& a, const std::optional<AlignmentClass>& b) {
    // If either side is absent, comparing `has_value` puts absent (false) before present. For
    // example, none against ReadThrough is less, and two absent classes are equal.
    if (!a || !b) return a.has_value() <=> b.has_value();
    // When both are present, the enum values are compared as bytes, so Overlap (0) sorts before
    // PotentialTransSplicing (4).
    return static_cast<std::uint8_t>(*a) <=> static_cast<std::uint8_t>(*b);
}

}  // namespace

std::string_view alignment_class_name(AlignmentClass value) {
    switch (value) {
        case AlignmentClass::Overlap:
            return "Overlap";
        case AlignmentClass::ReadThrough:
            return "ReadThrough";
        case AlignmentClass::SenseAntisense:
            return "SenseAntisense";
        case AlignmentClass::Unannotated:
            return "Unannotated";
        case AlignmentClass::PotentialTransSplicing:
            return "PotentialTransSplicing";
    }
    // Every enumerator returns inside the switch, so this is reached only for a byte outside the
    // five values, which gets empty text.
    return "";
}

std::strong_ordering BreakpointPair::compare(const BreakpointPair& a, const BreakpointPair& b) {
    // The lead holds `!strand`, so '+' (false) sorts before '-' on each side, and the positions
    // are compared only after both references and strands.
    if (auto c = PairOrderLead::of(a) <=> PairOrderLead::of(b); c != 0) return c;
    // `compare` gives an int; `<=> 0` turns its sign into a strong_ordering.
    if (auto c = a.source.gid.compare(b.source.gid) <=> 0; c != 0) return c;
    if (auto c = a.sink.gid.compare(b.sink.gid) <=> 0; c != 0) return c;
    if (auto c = a.reversed <=> b.reversed; c != 0) return c;
    // Cast to int so that Less (-1) sorts before Equal (0), which sorts before Greater (1).
    if (auto c = static_cast<int>(a.weight_compare) <=> static_cast<int>(b.weight_compare); c != 0) return c;
    if (auto c = a.sa <=> b.sa; c != 0) return c;
    // Names, transcript ids, flags, qualities and counts are never read, so two pairs can compare
    // equal here yet differ under `==`.
    return class_order(a.readthrough, b.readthrough);
}

WeightOrder to_weight_order(std::strong_ordering ordering) {
    // For example, `3 <=> 5` gives Less.
    return ordering < 0 ? WeightOrder::Less : ordering > 0 ? WeightOrder::Greater : WeightOrder::Equal;
}

void debug_append(std::string& out, WeightOrder ordering) {
    out += ordering == WeightOrder::Less ? "Less" : ordering == WeightOrder::Greater ? "Greater" : "Equal";
}

void debug_append(std::string& out, AlignmentClass value) { out += alignment_class_name(value); }

void debug_append(std::string& out, const Breakpoint& breakpoint) {
    util::DebugRecord(out, "Breakpoint")
        .field("rname", breakpoint.rname)
        .field("tid", breakpoint.tid)
        .field("gid", breakpoint.gid)
        .field("pos", breakpoint.pos)
        .field("transcript_id", breakpoint.transcript_id)
        .field("flag", breakpoint.flag)
        .field("strand", breakpoint.strand)
        .finish();
}

void debug_append(std::string& out, const BreakpointPair& pair) {
    util::DebugRecord(out, "BreakpointPair")
        .field("source", pair.source)
        .field("sink", pair.sink)
        .field("reversed", pair.reversed)
        .field("weight_compare", pair.weight_compare)
        .field("sa", pair.sa)
        .field("readthrough", pair.readthrough)
        .field("mapqs_before", pair.mapqs_before)
        .field("mapqs_after", pair.mapqs_after)
        .field("identities_before", pair.identities_before)
        .field("identities_after", pair.identities_after)
        .field("total_transcript_count", pair.total_transcript_count)
        .finish();
}

}  // namespace tessaly::types
