#include "bam_scanner/scan_single_bam.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "annotation/load.hpp"
#include "bam_scanner/batch_job.hpp"
#include "bam_scanner/failing_writer.hpp"
#include "bam_scanner/inputs.hpp"
#include "bam_scanner/novel_exon_stage.hpp"
#include "bam_scanner/pair_pass.hpp"
#include "bam_scanner/record_loop.hpp"
#include "bam_scanner/stage_thread.hpp"
#include "bam_scanner/stage_threads.hpp"
#include "bam_scanner/transcript_writer.hpp"
#include "logging/logger.hpp"
#include "parallel/job_pool.hpp"
#include "util/debug_form.hpp"
#include "util/paths.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

bool info_enabled() { return logging::enabled(logging::Level::Info, LOG_TARGET); }

// The process's arguments, program name included, joined by single spaces.
std::string process_command_line() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!all.empty() && all.back() == '\0') all.pop_back();
    std::replace(all.begin(), all.end(), '\0', ' ');
    return all;
}

std::filesystem::path with_suffix(const std::filesystem::path& prefix, std::string_view suffix) {
    return std::filesystem::path(prefix.native() + std::string(suffix));
}

// Keeps `data` until the process ends instead of taking it apart at the end of
// the run: `discover` ends right after its one run, and freeing the hundreds
// of thousands of small allocations of the run's large structures one by one
// would only delay that (the system takes the memory back at once). Called on
// the main thread only.
void keep_until_exit(std::shared_ptr<const void> data) {
    static auto* const kept = new std::vector<std::shared_ptr<const void>>();  // never destroyed, on purpose
    kept->push_back(std::move(data));
}

}  // namespace

Results scan_single_bam(cli::Settings settings_value) {
    const auto settings = std::make_shared<const cli::Settings>(std::move(settings_value));

    // Loading.
    TLOG_INFO("CLI: {}", process_command_line());
    TLOG_TRACE("Settings: {}", util::debug_string(*settings));
    TLOG_DEBUG("Annotation filtering options: \n min trans support: {} \n linc_ok: {}",
               settings->transcript_support_level, settings->allow_lnc_rna);
    TLOG_DEBUG("loading annotation data from: {}", util::display_path(settings->reference_gtf_fn));
    auto loaded = annotation::load_annotation(settings->reference_gtf_fn, settings->transcript_support_level,
                                              settings->allow_lnc_rna);
    if (!loaded) util::stop("Failed to load annotation: " + loaded.error().debug());
    const auto annotation = std::make_shared<const annotation::Annotation>(std::move(loaded).value());
    TLOG_DEBUG("loaded annotations");

    const auto transcripts_path = with_suffix(settings->output_prefix, ".transcripts");
    std::optional<std::filesystem::path> failing_path;
    if (settings->failing_transcripts) {
        failing_path = with_suffix(settings->output_prefix, ".other.transcripts");
        TLOG_DEBUG("Failing transcripts being written to {}", util::debug_string(failing_path));
    }
    const auto events_path = util::prepend_suffix_to_extension(settings->breakpoint_bed, "bed", "groups");
    if (events_path == settings->breakpoint_bed && info_enabled()) {
        // Both the events file and the per-breakpoint file would be written
        // under this one name: refuse before any output exists.
        util::stop("The per-breakpoint file name must end in \"bed\" so that the events file gets a name of its "
                   "own: " + util::debug_string(settings->breakpoint_bed));
    }

    Results results;
    const auto segments = std::make_shared<unannotated::LockedSegmentSet>();
    const auto removed_for_overlaps = std::make_shared<std::atomic<std::int64_t>>(0);

    // Opening.
    OpenedInputs inputs = open_inputs(*settings);
    const auto references = inputs.references;

    // Reading: the main thread reads and batches, the pool converts (with two
    // or more workers the main thread too, rather than wait, when the queue is
    // full), the collector gathers.
    RecordConversionData data{annotation,          references.target_names,
                              references.target_ids, removed_for_overlaps,
                              results.flag_filtered, results.sa_reads,
                              settings->novel_exon_discovery};
    // Declared before the channel and the pool: when a stop unwinds this
    // frame, the senders and the pool's jobs are gone before the collector is
    // joined, so the join cannot wait for a channel that never closes.
    std::optional<ThreadResults> collected;
    std::optional<StageThread> collector;
    auto [sender, receiver] = parallel::make_channel<BatchMessage>();
    auto pool = make_batch_pool(settings->threads);
    auto failing = failing_path ? std::make_shared<FailingWriter>(*failing_path) : nullptr;
    collector.emplace([&collected, rx = std::move(receiver)]() mutable {
        collected = results_collector_thread(std::move(rx));
    });

    auto recycler = std::make_shared<bamstream::BatchRecycler>(settings->batch_size);
    std::uint64_t batches = 0;
    const ReadCounts counts =
        read_records(inputs.readers, *settings, *recycler, [&](bamstream::RecordBatch batch, std::uint64_t number) {
            ++batches;
            auto job = [job = BatchJob{std::move(batch), static_cast<std::uint32_t>(number), sender, data, segments,
                                       settings, failing, settings->min_segment_length, recycler}]() mutable {
                batch_job(std::move(job));
            };
            submit_batch_job(*pool, std::move(job));
        });
    results.total_reads = counts.total_reads;
    results.real_cell_filtered = counts.real_cell_filtered;
    results.invalid_records = counts.invalid_records;

    // Draining.
    data = RecordConversionData{};
    sender.close();
    pool->wait();
    if (const std::size_t failed = pool->failed_jobs(); failed > 0) {
        // The failed batches' reads would be missing from every output: end
        // here rather than report an incomplete result as a success.
        util::exit_stopped(fmt::format("{} of {} record batches failed; no output was written", failed, batches));
    }
    pool.reset();
    // The spare batches are the run's largest buffers: freed now, they do not
    // add to the peak while the pairing allocates.
    recycler.reset();
    if (!collector->join()) util::exit_stopped("called `Result::unwrap()` on an `Err` value: Any { .. }");
    if (failing) {
        failing->close();
        failing.reset();
    }
    inputs.readers.clear();
    TLOG_INFO("Parsed in all records and generated relevant transcripts.");

    // The transcripts writer needs only the merged transcripts: started
    // before the pairing, it writes the file while the pool makes and sorts
    // the pairs instead of after them.
    const auto merged = std::make_shared<const ThreadResults>(std::move(*collected));
    collected.reset();
    std::vector<StageThread> stages;
    stages.reserve(4);
    if (info_enabled()) {
        stages.emplace_back([path = transcripts_path, merged] { transcript_writer(path, merged); });
    }

    // Pairing.
    std::vector<types::BreakpointPair> pairs = make_pairs(*merged, *annotation, *settings);
    TLOG_INFO("Converted transcripts to breakpoints");
    const auto removed = static_cast<std::uint64_t>(removed_for_overlaps->load());
    const std::uint64_t kept = merged->transcripts.size();
    TLOG_INFO("{} transcripts considered, {} processed ({} removed for overlaps).", kept + removed, kept, removed);

    // Stages.
    unannotated::AlignedSegmentMultiSet segment_set = segments->take();

    const auto sorted_pairs = std::make_shared<const std::vector<types::BreakpointPair>>(sort_pairs(std::move(pairs)));
    TLOG_DEBUG("breaks preprocessed");

    // Shares the merged transcripts rather than copying them: they are the
    // run's largest kept data.
    const std::shared_ptr<const std::vector<transcript::Transcript>> transcripts(merged, &merged->transcripts);
    stages.emplace_back([events_path, rg = std::move(inputs.rg_info), sorted_pairs, settings, transcripts,
                         annotation]() mutable {
        breakgroup_thread(events_path, std::move(rg), sorted_pairs, settings, transcripts, annotation);
    });
    if (info_enabled()) {
        stages.emplace_back([path = settings->breakpoint_bed, sorted_pairs, merged] {
            write_breakpoints(path, sorted_pairs, merged);
        });
    }
    if (info_enabled() || settings->novel_exon_discovery) {
        stages.emplace_back([path = settings->unannotated_bed, set = std::move(segment_set),
                             names = references.target_names, annotation]() mutable {
            novel_exon_thread(path, std::move(set), names, annotation);
        });
    }
    for (auto& stage : stages) join_or_exit(stage);
    keep_until_exit(merged);
    keep_until_exit(sorted_pairs);
    keep_until_exit(annotation);
    return results;
}

}  // namespace tessaly::bam_scanner
