#pragma once
// The evidence of one event that both its grade and its events-file line
// read, computed once per group: a scoring job that filters, grades and
// prints an event makes one `GroupEvidence` and hands it to each step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "annotation/annotation.hpp"
#include "cli/settings.hpp"
#include "cluster/breakpoint_pair_group.hpp"
#include "transcript/transcript.hpp"

namespace tessaly::cluster {

// Pairs per event class: the five classes by their code, then plain fusions.
inline constexpr std::size_t PLAIN_FUSION_SLOT = 5;
using ClassCounts = std::array<std::int32_t, PLAIN_FUSION_SLOT + 1>;

// The slot of a pair's class in ClassCounts.
[[nodiscard]] inline std::size_t class_slot(const std::optional<types::AlignmentClass>& value) {
    return value ? static_cast<std::size_t>(*value) : PLAIN_FUSION_SLOT;
}

struct GroupEvidence {
    std::pair<GeneCounts, GeneCounts> genes;  // `gene_names_and_ids`: (names, ids)
    double mean_distance = 0.0;               // `breakpoint_mean_distance`
    MeanMin mapq_before;                      // `meanmin` of the qualities before the junction
    MeanMin mapq_after;                       // and after it
    double identity_before = 0.0;             // mean of every identity before the junction; NaN for none
    double identity_after = 0.0;              // and after it
    std::uint64_t reads = 0;                  // `num_reads`
    std::int64_t pairs_with_genes = 0;        // pairs with a gene label ("N/A" is none) on both sides
    std::int32_t max_transcript_count = 0;    // largest `total_transcript_count`, at least 0
    ClassCounts class_counts{};
    bool has_genes = false;  // `genes` made
    bool has_reads = false;  // every other field made

    [[nodiscard]] static GroupEvidence of(const BreakpointPairGroup& group,
                                          std::span<const transcript::Transcript> transcripts);
    // Makes what is still missing, the gene lists first (as `of` does, so
    // that their records come first).
    void complete(const BreakpointPairGroup& group, std::span<const transcript::Transcript> transcripts);
    // Makes every field but the gene lists, which cost most of the evidence.
    void add_read_evidence(const BreakpointPairGroup& group, std::span<const transcript::Transcript> transcripts);
};

// The grade of `BreakpointPairGroup::score` with settings, from the evidence.
[[nodiscard]] std::string_view score_evidence(const GroupEvidence& evidence, const cli::Settings& settings,
                                              const annotation::Annotation* annotation);

// True when one of the checks that read no gene list fails, so that the
// grade is "LOW" whatever the gene lists hold: first the class check, which
// reads only the pairs; then the count of distinct reads, cheap for the small
// groups that make up most events; then the rest of the evidence but the gene
// lists, which `evidence` keeps. Never true, and `evidence` left alone, while
// the records that a full grade writes are enabled: a verbose log keeps them
// all.
[[nodiscard]] bool surely_low(const BreakpointPairGroup& group, const cli::Settings& settings,
                              std::span<const transcript::Transcript> transcripts, GroupEvidence& evidence);

// Checks 1 to 6 of the grade, those that read no gene list, each failing one
// logged in check order.
[[nodiscard]] bool read_checks_pass(const GroupEvidence& evidence, const cli::Settings& settings);

// Appends the event's line of the events file (no line end) to `out`; the
// line of `BreakpointPairGroup::to_bed_line` with that quality. Stops when
// `transcripts` is empty.
void append_bed_line(std::string& out, const BreakpointPairGroup& group, const GroupEvidence& evidence,
                     std::span<const transcript::Transcript> transcripts, std::span<const FullCoordinates> ac,
                     std::string_view quality);

}  // namespace tessaly::cluster
