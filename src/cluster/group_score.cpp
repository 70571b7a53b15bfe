// The quality grade of an event: eight checks against the run's thresholds,
// each failing one logged at trace level so that a trace tells why an event
// was graded low.

#include <algorithm>
#include <set>
#include <string>

#include "cluster/breakpoint_pair_group.hpp"
#include "cluster/gene_type_category.hpp"
#include "cluster/group_evidence.hpp"
#include "logging/logger.hpp"
#include "transcript/gene_label.hpp"
#include "type_helpers/gene_path.hpp"
#include "util/debug_form.hpp"
#include "util/number_format.hpp"

namespace tessaly::cluster {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::types";

using types::AlignmentClass;

// A low minimum exempts a side; otherwise a mean below the threshold fails it.
bool mapq_side_fails(const MeanMin& side, const cli::Settings& settings) {
    if (side.min && static_cast<double>(*side.min) < settings.min_min_mapq) return false;
    return side.mean && *side.mean < settings.min_mean_mapq;
}

bool class_qualifies(std::size_t slot, const cli::Settings& settings) {
    if (slot == PLAIN_FUSION_SLOT) return true;
    switch (static_cast<AlignmentClass>(slot)) {
        case AlignmentClass::ReadThrough:
            return settings.emit_readthrough;
        case AlignmentClass::SenseAntisense:
            return !settings.disable_sense_antisense;
        case AlignmentClass::Overlap:
            return settings.emit_overlapping;
        case AlignmentClass::Unannotated:
            return settings.emit_novel_exons;
        case AlignmentClass::PotentialTransSplicing:
            return true;
    }
    return false;
}

bool any_pair_qualifies(const ClassCounts& counts, const cli::Settings& settings) {
    for (std::size_t slot = 0; slot < counts.size(); ++slot) {
        if (counts[slot] > 0 && class_qualifies(slot, settings)) return true;
    }
    return false;
}

using NameSet = std::set<std::string_view>;

// {"A", "B"}
std::string debug_name_set(const NameSet& names) {
    std::string out = "{";
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (it != names.begin()) out += ", ";
        util::debug_append(out, *it);
    }
    out += '}';
    return out;
}

// {0, 3}
std::string debug_number_set(const std::set<std::uint32_t>& numbers) {
    std::string out = "{";
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        if (it != numbers.begin()) out += ", ";
        out += std::to_string(*it);
    }
    out += '}';
    return out;
}

// Fails when the names are immunological genes or pseudogenes with at least
// one immunological one: all of them with `immune_all`, else at least half
// of the names ("N/A" counted among the names, never as such a gene).
bool immune_check_fails(const NameSet& names, const cli::Settings& settings, const annotation::Annotation& annotation) {
    std::size_t marked = 0;
    std::size_t classified = 0;
    bool any_immunological = false;
    for (std::string_view name : names) {
        if (name == transcript::NO_GENE_LABEL) continue;
        const std::uint8_t category = gene_type_category(annotation, name);
        ++classified;
        if (category != 0) ++marked;
        if (category & gene_category::IMMUNOLOGICAL) any_immunological = true;
    }
    if (!any_immunological) return false;
    if (settings.immune_all) return marked == classified;
    return marked >= (names.size() + 1) / 2;
}

// Genes of the event, counted by overlap group with an annotation.
std::size_t gene_count_for_limit(const NameSet& names, const annotation::Annotation* annotation) {
    if (annotation == nullptr) return names.size();
    std::set<std::uint32_t> groups;
    for (std::string_view name : names) {
        if (const auto group = annotation->overlap_group_id(name)) groups.insert(*group);
    }
    TLOG_DEBUG("Overlaps: {}", debug_number_set(groups));
    return groups.size();
}

// Groups up to this many read names get their distinct reads counted before
// the full grade; larger ones rarely fall short of the coverage.
constexpr std::uint64_t SMALL_GROUP_READ_NAMES = 64;

// The records of a full grade: its checks, gene lists and mapping qualities
// here, and the gene path resolution, at trace and debug level.
bool grading_records_enabled() {
    return logging::enabled(logging::Level::Debug, LOG_TARGET) ||
           logging::enabled(logging::Level::Debug, type_helpers::GENE_PATH_LOG_TARGET);
}

}  // namespace

bool surely_low(const BreakpointPairGroup& group, const cli::Settings& settings,
                std::span<const transcript::Transcript> transcripts, GroupEvidence& evidence) {
    if (grading_records_enabled()) return false;
    // A pair outside the transcript list is left to the full grade, which reports it.
    for (const types::BreakpointPair& pair : group.pairs) {
        if (pair.source.transcript_id >= transcripts.size()) return false;
    }
    // With novel exons most events are of a class that is not emitted: they
    // fail the class check whatever their reads.
    const auto qualifies = [&](const types::BreakpointPair& pair) {
        return class_qualifies(class_slot(group.class_of(pair)), settings);
    };
    if (std::none_of(group.pairs.begin(), group.pairs.end(), qualifies)) return true;
    if (settings.min_coverage > 0) {
        const auto min_coverage = static_cast<std::uint64_t>(settings.min_coverage);
        const std::uint64_t bound = group.read_name_bound(transcripts);
        if (bound < min_coverage) return true;
        if (bound <= SMALL_GROUP_READ_NAMES && group.num_reads(transcripts) < min_coverage) return true;
    }
    if (!evidence.has_reads) evidence.add_read_evidence(group, transcripts);
    return !read_checks_pass(evidence, settings);
}

bool read_checks_pass(const GroupEvidence& evidence, const cli::Settings& settings) {
    bool ok = true;

    if (evidence.mean_distance > settings.max_variability) {
        TLOG_TRACE("BMD fails max variability");
        ok = false;
    }

    if (mapq_side_fails(evidence.mapq_before, settings) || mapq_side_fails(evidence.mapq_after, settings)) {
        TLOG_TRACE("mapq fails");
        ok = false;
    }

    // A side without identities is NaN: it never is the smaller one, and a
    // NaN minimum fails no threshold.
    const float after = static_cast<float>(evidence.identity_after);
    const float before = static_cast<float>(evidence.identity_before);
    const float lower = before < after ? before : after;
    if (settings.min_mean_identity > lower) {
        TLOG_TRACE("mean identity fails");
        ok = false;
    }

    if (!any_pair_qualifies(evidence.class_counts, settings)) {
        TLOG_TRACE("readthrough fails");
        ok = false;
    }

    const auto reads = static_cast<std::int64_t>(evidence.reads);
    if (reads < settings.min_coverage) {
        TLOG_TRACE("min coverage fails, obs: {} min: {}", reads, settings.min_coverage);
        ok = false;
    }

    const std::int64_t sides_with_genes = 2 * evidence.pairs_with_genes;
    const double fraction =
        sides_with_genes == 0 || evidence.max_transcript_count == 0
            ? 0.0
            : static_cast<double>(sides_with_genes) / static_cast<double>(evidence.max_transcript_count);
    if (settings.min_fusion_fraction > fraction) {
        TLOG_TRACE("frequency fails, obs: {} min: {}", util::display_float(fraction),
                   util::display_float(settings.min_fusion_fraction));
        ok = false;
    }
    return ok;
}

std::string_view score_evidence(const GroupEvidence& evidence, const cli::Settings& settings,
                                const annotation::Annotation* annotation) {
    bool ok = read_checks_pass(evidence, settings);

    NameSet names;
    for (const auto& entry : evidence.genes.first) names.insert(entry.first);

    if (annotation != nullptr && !settings.allow_immune && immune_check_fails(names, settings, *annotation)) {
        TLOG_TRACE(
            "All genes {} are immunological or pseudogene, with at least one immunological. Marking as low "
            "quality.",
            debug_name_set(names));
        ok = false;
    }

    const std::size_t genes = gene_count_for_limit(names, annotation);
    if (names.size() < 2 || genes > settings.max_genes_in_event) {
        TLOG_TRACE("Had fewer than 2 or more than {} genes", settings.max_genes_in_event);
        ok = false;
    }

    return ok ? QUALITY_MEDIUM : QUALITY_LOW;
}

std::string_view BreakpointPairGroup::score(const cli::Settings* settings,
                                            std::span<const transcript::Transcript> transcripts,
                                            const annotation::Annotation* annotation) const {
    if (settings == nullptr) return QUALITY_MEDIUM;
    GroupEvidence evidence;
    if (surely_low(*this, *settings, transcripts, evidence)) return QUALITY_LOW;
    evidence.complete(*this, transcripts);
    return score_evidence(evidence, *settings, annotation);
}

}  // namespace tessaly::cluster
