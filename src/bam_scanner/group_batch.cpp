#include "bam_scanner/group_batch.hpp"

#include <fmt/format.h>

#include "cluster/group_evidence.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

// The AC list of the group at `position`: the coordinates of every group
// that shares a read with it, in sorted group order.
std::vector<cluster::FullCoordinates> shared_read_coordinates(const EventsData& events, std::size_t position) {
    std::vector<cluster::FullCoordinates> ac;
    for (const std::uint32_t j : groups_sharing_reads(events.groups[position], events.index))
        ac.push_back(events.coordinates[j]);
    return ac;
}

}  // namespace

std::optional<QualityLevel> quality_level(std::string_view quality) {
    if (quality == "LOW") return QualityLevel::Low;
    if (quality == "MEDIUM") return QualityLevel::Medium;
    if (quality == "HIGH") return QualityLevel::High;
    return std::nullopt;
}

std::string group_batch_text(const EventsData& events, std::size_t start, std::size_t end, QualityLevel threshold) {
    const cli::Settings& settings = *events.settings;
    const std::vector<transcript::Transcript>& transcripts = *events.transcripts;
    std::string text;
    for (std::size_t position = start; position < end; ++position) {
        const cluster::BreakpointPairGroup& group = events.groups[position];
        const bool forced_low = !events.forced_low.empty() && events.forced_low[position];
        // Left out whatever its evidence: most events of a run are low.
        if (forced_low && QualityLevel::Low < threshold) continue;
        // So is a group that fails a check without reading its gene lists.
        cluster::GroupEvidence evidence;
        const bool low = forced_low || cluster::surely_low(group, settings, transcripts, evidence);
        if (low && QualityLevel::Low < threshold) continue;
        // Gene lists, grade and line all read this one evidence.
        evidence.complete(group, transcripts);
        if (!settings.allow_no_genes && evidence.genes.first.empty()) continue;
        const std::string_view quality =
            low ? cluster::QUALITY_LOW : cluster::score_evidence(evidence, settings, events.annotation.get());
        const std::optional<QualityLevel> level = quality_level(quality);
        if (!level) util::stop(fmt::format("Error: invalid score  {}", quality));
        if (*level < threshold) continue;
        if (!text.empty()) text += '\n';
        cluster::append_bed_line(text, group, evidence, transcripts, shared_read_coordinates(events, position),
                                 quality);
    }
    return text;
}

void format_group_batch(GroupBatchJob job) {
    BatchText batch{job.number, group_batch_text(*job.events, job.start, job.end, job.threshold)};
    // The writer ends early only when it failed; its own message says why.
    if (!job.sender.send(std::move(batch))) util::stop("Failed to send worker lines with log::error SendError { .. }");
}

}  // namespace tessaly::bam_scanner
