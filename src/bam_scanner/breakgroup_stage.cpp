#include "bam_scanner/breakgroup_stage.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "bam_scanner/breakgroup_writer.hpp"
#include "bam_scanner/prom_filter.hpp"
#include "cluster/group_order.hpp"
#include "cluster/grouping_with_removal.hpp"
#include "header/output_header.hpp"
#include "logging/logger.hpp"
#include "parallel/job_pool.hpp"
#include "parallel/run_beside.hpp"
#include "parallel/stage_thread.hpp"
#include "util/buffered_file.hpp"
#include "util/keep_until_exit.hpp"
#include "util/staged_file.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

}  // namespace

std::shared_ptr<const EventsData> events_data(std::vector<cluster::BreakpointPairGroup> groups,
                                              std::shared_ptr<const types::SortedPairs> pairs,
                                              std::vector<cluster::FullCoordinates> coordinates,
                                              std::vector<bool> forced_low, TranscriptGroupIndex index,
                                              std::shared_ptr<const std::vector<transcript::Transcript>> transcripts,
                                              std::shared_ptr<const cli::Settings> settings,
                                              std::shared_ptr<const annotation::Annotation> annotation) {
    auto events = std::make_shared<EventsData>();
    events->groups = std::move(groups);
    events->pairs = std::move(pairs);
    events->forced_low = std::move(forced_low);
    events->coordinates = std::move(coordinates);
    events->index = std::move(index);
    events->transcripts = std::move(transcripts);
    events->settings = std::move(settings);
    events->annotation = std::move(annotation);
    return events;
}

void breakgroup_thread(std::filesystem::path events_path, util::RGInfo rg_info,
                       std::shared_ptr<const types::SortedPairs> pairs, std::shared_ptr<const cli::Settings> settings,
                       std::shared_ptr<const std::vector<transcript::Transcript>> transcripts,
                       std::shared_ptr<const annotation::Annotation> annotation) {
    // The coordinate order settles its ties by the grouping's own order, then
    // by place: the grouping's sort by that order would change nothing here.
    std::vector<cluster::BreakpointPairGroup> groups =
        cluster::group_breakpoints_in_clustering_order(pairs->order, settings, *transcripts);
    std::vector<cluster::FullCoordinates> coordinates = cluster::sort_groups_by_coordinates(groups);
    // The filter relabels groups in place, before any job reads them; the
    // index reads only their pairs, so it is built on a task beside it.
    std::vector<bool> forced_low;
    TranscriptGroupIndex index;
    parallel::run_beside([&] { index = transcript_group_index(groups, transcripts->size()); },
                         [&] { forced_low = prom_filter_groups(groups, *transcripts, *settings, *annotation); });
    auto events = events_data(std::move(groups), std::move(pairs), std::move(coordinates), std::move(forced_low),
                              std::move(index), std::move(transcripts), std::move(settings), std::move(annotation));
    TLOG_INFO("{} breakpoint clusters", events->groups.size());
    write_breakgroups(events_path, rg_info, events);
    // The events are the run's largest structure after the transcripts:
    // taking them apart would only delay the end of the run.
    util::keep_until_exit(std::move(events));
}

void write_breakgroups(const std::filesystem::path& events_path, const util::RGInfo& rg_info,
                       std::shared_ptr<const EventsData> events) {
    std::string header = header::output_header(rg_info);
    // The events file appears at its name only once complete (an earlier
    // run's file went at start-up): a run that fails or is interrupted
    // leaves none, rather than a cut one.
    int open_error = 0;
    std::optional<util::StagedFile> staged = util::StagedFile::create_or_open(events_path, open_error);
    if (!staged) util::stop(util::BufferedFile::create_failure(events_path));

    // Declared before the channel and the pool: when a stop unwinds this
    // frame, the pool's jobs and the senders are gone before the writer is
    // joined, so the join cannot wait for a channel that never closes.
    std::optional<parallel::StageThread> writer;
    auto [sender, receiver] = parallel::make_channel<BatchText>();
    writer.emplace(
        [rx = std::move(receiver), header = std::move(header), file = std::move(staged->file()),
         path = events_path]() mutable { breakgroup_writer(std::move(rx), std::move(header), std::move(file), path); });
    TLOG_TRACE("started writer");
    parallel::JobPool pool(std::max<std::uint64_t>(events->settings->threads, 1));

    const std::optional<QualityLevel> threshold = quality_level(events->settings->min_fusion_quality);
    if (!threshold) util::stop(fmt::format("Invalid score threshold {}", events->settings->min_fusion_quality));

    const std::size_t count = events->groups.size();
    const std::size_t batches = (count + GROUP_BATCH_SIZE - 1) / GROUP_BATCH_SIZE;
    for (std::size_t b = 0; b < batches; ++b) {
        TLOG_TRACE("dispatching batch {}", b);
        const std::size_t start = b * GROUP_BATCH_SIZE;
        pool.submit([job = GroupBatchJob{sender, events, *threshold, b, start,
                                         std::min(start + GROUP_BATCH_SIZE, count)}]() mutable {
            format_group_batch(std::move(job));
        });
    }
    pool.wait();
    sender.close();
    if (!writer->join()) util::stop(std::string(util::FAILED_THREAD));
    // A failed batch's events are missing from the file: the run must not
    // end as if it were complete.
    if (const std::size_t failed = pool.failed_jobs(); failed > 0)
        util::stop(fmt::format("{} of {} event batches failed; the events file is incomplete", failed, batches));
    if (const int error = staged->publish(util::StagedFile::AtName::Replace))
        util::stop(util::BufferedFile::finish_failure(events_path, error));
}

}  // namespace tessaly::bam_scanner
