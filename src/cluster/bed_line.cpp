// The line of one event in the events file: twelve tab-separated columns,
// the last two the INFO and EXTRA lists of key=value evidence fields.

#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "cluster/breakpoint_pair_group.hpp"
#include "cluster/group_evidence.hpp"
#include "type_helpers/gene_path.hpp"
#include "util/number_format.hpp"
#include "util/stop.hpp"

namespace tessaly::cluster {
namespace {

using types::BreakpointPair;

constexpr std::string_view PLAIN_FUSION_NAME = "FUSION";
constexpr std::string_view NOTHING_LISTED = ".";

char strand_char(bool strand) { return strand ? '+' : '-'; }

// The start column of an end: its mode minus one, wrapping like any 32-bit position.
std::int32_t start_column(std::int32_t mode) {
    // A mode of 1000 gives 999, and a mode of 0 gives -1. Subtracting in unsigned makes the
    // smallest int32 wrap to the largest instead of overflowing signed arithmetic.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(mode) - 1U);
}

// Builds a ","-separated list in place: `item` opens the next item.
class JoinedList {
public:
    // `start_` records the length at construction, so finish_or_dot sees whether anything was
    // added since, even when `out` already holds earlier columns. A single item of empty text
    // therefore also becomes ".".
    explicit JoinedList(std::string& out) : out_(out), start_(out.size()) {}

    std::string& item() {
        // A comma goes before every item but the first.
        if (!first_) out_ += ',';
        first_ = false;
        // The whole string is returned so that the caller appends the item's text straight onto
        // it.
        return out_;
    }
    // "." stands for a list that came out as no text at all.
    void finish_or_dot() {
        if (out_.size() == start_) out_ += NOTHING_LISTED;
    }

private:
    std::string& out_;
    std::size_t start_;
    bool first_ = true;
};

std::string_view slot_name(std::size_t slot) {
    if (slot == PLAIN_FUSION_SLOT) return PLAIN_FUSION_NAME;
    // Every slot other than PLAIN_FUSION_SLOT is read as the AlignmentClass with that index.
    return types::alignment_class_name(static_cast<types::AlignmentClass>(slot));
}

// "FUSION:2,Overlap:2": the classes present, most pairs first, then by name.
void append_class_counts(std::string& out, const ClassCounts& counts) {
    // There is room for one entry per slot up to PLAIN_FUSION_SLOT, so `counts` may have no more
    // slots than that.
    std::array<std::size_t, PLAIN_FUSION_SLOT + 1> slots{};
    std::size_t present = 0;
    for (std::size_t slot = 0; slot < counts.size(); ++slot) {
        // Only slots with pairs are kept. A group without any classed pair therefore leaves CL
        // empty, with no ".".
        if (counts[slot] > 0) slots[present++] = slot;
    }
    const auto before = [&](std::size_t a, std::size_t b) {
        // For counts Overlap 2, FUSION 2 and a third class with 5, the 5 comes first, then
        // "FUSION" before "Overlap" by byte order of the names.
        if (counts[a] != counts[b]) return counts[a] > counts[b];
        return slot_name(a) < slot_name(b);
    };
    // Six slots at most: an insertion sort (std::sort here draws a false
    // array-bounds warning from g++ 12).
    for (std::size_t i = 1; i < present; ++i) {
        for (std::size_t j = i; j > 0 && before(slots[j], slots[j - 1]); --j) std::swap(slots[j], slots[j - 1]);
    }
    for (std::size_t i = 0; i < present; ++i) {
        if (i > 0) out += ',';
        fmt::format_to(std::back_inserter(out), "{}:{}", slot_name(slots[i]), counts[slots[i]]);
    }
}

// Pair counts of the flag and supplementary-block bits, per side.
struct SideCounts {
    std::int64_t supplementary_source = 0;
    std::int64_t supplementary_sink = 0;
    std::int64_t exonic_source = 0;
    std::int64_t exonic_sink = 0;
    std::int64_t intronic_source = 0;
    std::int64_t intronic_sink = 0;
};

// Bit 1 of `sa` marks the source side and bit 2 the sink side. Each pair adds at most one to each
// counter, so no count exceeds the number of pairs.
SideCounts count_sides(const types::PairRefs& pairs) {
    SideCounts counts;
    for (const BreakpointPair& pair : pairs) {
        counts.supplementary_source += (pair.sa & 1) != 0;
        counts.supplementary_sink += (pair.sa & 2) != 0;
        counts.exonic_source += (pair.source.flag & types::breakpoint_flag::NEAR_EXON) != 0;
        counts.exonic_sink += (pair.sink.flag & types::breakpoint_flag::NEAR_EXON) != 0;
        counts.intronic_source += (pair.source.flag & types::breakpoint_flag::IN_GENE_NO_EXON) != 0;
        counts.intronic_sink += (pair.sink.flag & types::breakpoint_flag::IN_GENE_NO_EXON) != 0;
    }
    return counts;
}

// The mean is printed with six significant digits.
void append_mapq_mean(std::string& out, const MeanMin& side) {
    // A side without qualities reads as the largest quality.
    out += util::g_float(side.mean.value_or(255.0), 6);
}

void append_identity_mean(std::string& out, double mean) {
    // The mean is narrowed to float before printing, so the three digits are those of the nearest
    // float rather than of the double.
    out += util::g_float(static_cast<double>(static_cast<float>(mean)), 3);
}

void append_gene_names(std::string& out, const GeneCounts& genes) {
    JoinedList list(out);
    for (const GeneCount& gene : genes) list.item() += gene.first;
    list.finish_or_dot();
}

void append_gene_counts(std::string& out, const GeneCounts& genes) {
    JoinedList list(out);
    // The counts come from the same list that GN prints from, so GC lines up item by item with GN,
    // not with GI.
    for (const GeneCount& gene : genes) fmt::format_to(std::back_inserter(list.item()), "{}", gene.second);
    list.finish_or_dot();
}

}  // namespace

void append_bed_line(std::string& out, const BreakpointPairGroup& group, const GroupEvidence& evidence,
                     std::span<const transcript::Transcript> transcripts, std::span<const FullCoordinates> ac,
                     std::string_view quality) {
    if (transcripts.empty()) util::stop("Error: transcripts not provided.");
    // Both checks stop the run instead of returning, because front() and modes() below need at
    // least one pair.
    if (group.pairs.empty()) util::stop("Breakpoint pair group is empty");
    const BreakpointPair& first = group.pairs.front();
    // The modes are computed once and used for both columns of each end. Each start column equals
    // the position that get_full_coordinates gives.
    const auto [source_mode, sink_mode] = group.modes();
    const SideCounts sides = count_sides(group.pairs);
    const auto& [names, ids] = evidence.genes;
    auto to = std::back_inserter(out);

    // With source chr1 at mode 1000, sink chr2 at mode 5000 and id 7, the line begins
    // "chr1\t999\t1000\tchr2\t4999\t5000\tBP7\t" followed by the quality and the two strand
    // characters.
    fmt::format_to(to, "{}\t{}\t{}\t{}\t{}\t{}\tBP{}\t{}\t{}\t{}\t", first.source.rname, start_column(source_mode),
                   source_mode, first.sink.rname, start_column(sink_mode), sink_mode, group.id, quality,
                   strand_char(first.source.strand), strand_char(first.sink.strand));

    fmt::format_to(to, "RC={};XC={};TC={};MD={};GN=", evidence.reads, 2 * evidence.pairs_with_genes,
                   evidence.max_transcript_count, util::g_float(evidence.mean_distance, 3));
    append_gene_names(out, names);
    out += ";GI=";
    append_gene_names(out, ids);
    out += ";GC=";
    append_gene_counts(out, names);
    out += ";CL=";
    append_class_counts(out, evidence.class_counts);
    out += ";MQ=";
    append_mapq_mean(out, evidence.mapq_before);
    out += ',';
    append_mapq_mean(out, evidence.mapq_after);
    out += ";MI=";
    append_identity_mean(out, evidence.identity_before);
    out += ',';
    append_identity_mean(out, evidence.identity_after);
    // BP is the number of pairs in the group, and the counts are printed as source,sink.
    fmt::format_to(to, ";SA={},{};BP={};EX={},{};IN={},{};AC=", sides.supplementary_source, sides.supplementary_sink,
                   group.pairs.size(), sides.exonic_source, sides.exonic_sink, sides.intronic_source,
                   sides.intronic_sink);
    // Each entry reads like "chr1:999+/chr2:4999-". An empty `ac` leaves AC with no text and no
    // ".".
    for (std::size_t i = 0; i < ac.size(); ++i) {
        if (i > 0) out += ',';
        ac[i].first.format(out);
        out += '/';
        ac[i].second.format(out);
    }

    // A transcript with several pairs in the group is listed once per pair.
    out += "\tRN=";
    // Names follow the order of group.pairs, and duplicates are kept.
    JoinedList read_names(out);
    for (const BreakpointPair& pair : group.pairs)
        read_names.item() += type_helpers::source_transcript(pair, transcripts).name;
    read_names.finish_or_dot();

    out += ";ON=";
    JoinedList merged_names(out);
    for (const BreakpointPair& pair : group.pairs) {
        const auto* merged = type_helpers::source_transcript(pair, transcripts).read_names.get();
        // A transcript without merged names adds nothing to ON, and neither does one whose list is
        // empty.
        if (merged == nullptr) continue;
        for (const std::string& name : *merged) merged_names.item() += name;
    }
    merged_names.finish_or_dot();

    out += ";CB=";
    JoinedList barcodes(out);
    for (const BreakpointPair& pair : group.pairs) {
        const auto* barcode = type_helpers::source_transcript(pair, transcripts).cell_barcode.get();
        // Pairs without a barcode are skipped, so CB entries do not line up with RN entries.
        if (barcode != nullptr) barcodes.item() += *barcode;
    }
    barcodes.finish_or_dot();
}

std::string BreakpointPairGroup::to_bed_line(std::span<const transcript::Transcript> transcripts,
                                             const cli::Settings& settings, std::span<const FullCoordinates> ac,
                                             const annotation::Annotation& annotation,
                                             std::optional<std::string_view> quality) const {
    // This check comes before the evidence is gathered from the transcripts, not only inside
    // append_bed_line.
    if (transcripts.empty()) util::stop("Error: transcripts not provided.");
    const GroupEvidence evidence = GroupEvidence::of(*this, transcripts);
    // A given quality wins. Otherwise the grade is scored from the same evidence that the line
    // prints, so the evidence is gathered once.
    const std::string_view grade = quality ? *quality : score_evidence(evidence, settings, &annotation);
    std::string line;
    // The reservation covers a typical line; longer lines still grow as needed.
    line.reserve(512);
    append_bed_line(line, *this, evidence, transcripts, ac, grade);
    return line;
}

}  // namespace tessaly::cluster
