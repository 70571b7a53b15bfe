#include "bam_scanner/scan_single_bam.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "annotation/load.hpp"
#include "bam_scanner/batch_job.hpp"
#include "bam_scanner/breakgroup_stage.hpp"
#include "bam_scanner/failing_writer.hpp"
#include "bam_scanner/inputs.hpp"
#include "bam_scanner/novel_exon_stage.hpp"
#include "bam_scanner/output_claims.hpp"
#include "bam_scanner/output_folders.hpp"
#include "bam_scanner/pair_pass.hpp"
#include "bam_scanner/record_loop.hpp"
#include "bam_scanner/run_inputs.hpp"
#include "bam_scanner/run_outputs.hpp"
#include "bam_scanner/stage_threads.hpp"
#include "bam_scanner/thread_results.hpp"
#include "bam_scanner/transcript_writer.hpp"
#include "bam_scanner/write_breakpoints.hpp"
#include "logging/logger.hpp"
#include "parallel/job_pool.hpp"
#include "parallel/page_warmer.hpp"
#include "parallel/stage_thread.hpp"
#include "util/debug_form.hpp"
#include "util/keep_until_exit.hpp"
#include "util/process_arguments.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

using SharedSettings = std::shared_ptr<const cli::Settings>;
using SharedAnnotation = std::shared_ptr<const annotation::Annotation>;

bool info_enabled() { return logging::enabled(logging::Level::Info, LOG_TARGET); }

SharedAnnotation load_run_annotation(const cli::Settings& settings) {
    TLOG_DEBUG("Annotation filtering options: \n min trans support: {} \n linc_ok: {}",
               settings.transcript_support_level, settings.allow_lnc_rna);
    TLOG_DEBUG("loading annotation data from: {}", util::display_path(settings.reference_gtf_fn));
    auto loaded = annotation::load_annotation(settings.reference_gtf_fn, settings.transcript_support_level,
                                              settings.allow_lnc_rna);
    if (!loaded) util::stop(annotation_failure(loaded.error()));
    auto annotation = std::make_shared<const annotation::Annotation>(std::move(loaded).value());
    TLOG_DEBUG("loaded annotations");
    return annotation;
}

// Nothing is touched until every input is open and the output names are
// known to be this run's own: none of them an input or another output, none
// written by another run. The lists of inputs are read first for that, every
// output name is resolved to the file it leads to, and the inputs are
// compared with the outputs by name (opening a FIFO waits for its writer),
// then opened and compared by what was opened, which is what the run reads.
// What the inputs were compared by goes once the names are claimed: a CRAM's
// references may have hundreds of thousands of places.
OpenedInputs open_inputs_and_claim_outputs(const cli::Settings& settings, const RunOutputs& outputs) {
    const InputNames input_names = expand_input_names(settings);
    const ResolvedOutputs resolved = resolve_output_names(outputs);
    std::vector<LocalInput> local = named_inputs(settings, input_names);
    check_output_names(resolved, local);
    OpenedInputs inputs = open_inputs(input_names.inputs);
    add_opened_inputs(local, inputs);
    check_output_names(resolved, local);
    check_output_folders(outputs, resolved);
    claim_output_names(resolved, local);
    return inputs;
}

// What reading and converting the records leave for the later stages.
struct ConvertedRecords {
    std::shared_ptr<const ThreadResults> merged;
    // The blocks without an exon hit: the segments the jobs met and every
    // occurrence in reading order, for the novel-exon stage to join.
    std::shared_ptr<unannotated::LockedSegmentSet> segments;
    unannotated::SegmentOccurrences occurrences;
    std::vector<std::uint64_t> segment_numbers;  // by the jobs' number: the number in reading order
};

// Reads every input on this thread and converts its batches on a pool of
// `threads` workers (with two or more workers this thread too, rather than
// wait, when the queue is full), while the collector merges their results in
// reading order.
ConvertedRecords read_and_convert(OpenedInputs& inputs, const SharedSettings& settings,
                                  const SharedAnnotation& annotation, const std::shared_ptr<RunCounters>& counters,
                                  const std::optional<std::filesystem::path>& failing_path) {
    const auto segments = std::make_shared<unannotated::LockedSegmentSet>();
    RecordConversionData data{annotation, inputs.references.target_names, inputs.references.target_ids, counters,
                              settings->novel_exon_discovery};
    // Declared before the channel and the pool: when a stop unwinds this
    // frame, the senders and the pool's jobs are gone before the collector is
    // joined, so the join cannot wait for a channel that never closes.
    std::optional<ThreadResults> collected;
    std::optional<parallel::StageThread> collector;
    auto [sender, receiver] = parallel::make_channel<BatchMessage>();
    auto pool = make_batch_pool(settings->threads);
    auto failing = failing_path ? std::make_shared<FailingWriter>(*failing_path) : nullptr;
    collector.emplace(
        [&collected, rx = std::move(receiver)]() mutable { collected = results_collector_thread(std::move(rx)); });

    auto recycler = std::make_shared<bamstream::BatchRecycler>(settings->batch_size);
    const auto warmer = std::make_shared<parallel::PageWarmer>();
    std::uint64_t batches = 0;
    const ReadCounts counts =
        read_records(inputs.readers, *settings, *recycler, [&](bamstream::RecordBatch batch, std::uint64_t number) {
            ++batches;
            auto job = [job = BatchJob{std::move(batch), static_cast<std::uint32_t>(number), sender, data, segments,
                                       settings, failing, settings->min_segment_length, recycler, warmer}]() mutable {
                batch_job(std::move(job));
            };
            submit_batch_job(*pool, std::move(job));
        });
    counters->total_reads = counts.total_reads;
    counters->real_cell_filtered = counts.real_cell_filtered;
    counters->invalid_records = counts.invalid_records;
    counters->damaged_inputs = counts.damaged_inputs;

    // Draining.
    data = RecordConversionData{};
    sender.close();
    pool->wait();
    if (const std::size_t failed = pool->failed_jobs(); failed > 0) {
        // The failed batches' reads would be missing from every output: end
        // here rather than report an incomplete result as a success.
        std::string written = "no output was written";
        if (failing) {
            failing->close();  // what the jobs wrote, kept for a look at the failure
            written += " but " + util::debug_string(failing->path()) + ", which is incomplete";
        }
        util::exit_stopped(fmt::format("{} of {} record batches failed; {}", failed, batches, written));
    }
    pool.reset();
    // The spare batches are the run's largest buffers: freed now, they do not
    // add to the peak while the pairing allocates.
    recycler.reset();
    if (!collector->join()) util::exit_stopped(util::FAILED_THREAD);
    // Right before the pairs take the pages it mapped.
    (void)warmer->release();
    if (failing) {
        failing->close_or_stop();
        failing.reset();
    }
    inputs.readers.clear();
    TLOG_INFO("Parsed in all records and generated relevant transcripts.");
    unannotated::SegmentOccurrences occurrences = std::move(collected->occurrences);
    std::vector<std::uint64_t> numbers = collected->segment_numbering.all(segments->size());
    return {std::make_shared<const ThreadResults>(std::move(*collected)), segments, std::move(occurrences),
            std::move(numbers)};
}

// The breakpoint pairs of every kept transcript, sorted.
SharedPairs pair_transcripts(const ThreadResults& merged, const annotation::Annotation& annotation,
                             const cli::Settings& settings, const RunCounters& counters) {
    std::vector<types::BreakpointPair> pairs = make_pairs(merged, annotation, settings);
    TLOG_INFO("Converted transcripts to breakpoints");
    const auto removed = static_cast<std::uint64_t>(counters.removed_for_overlaps.load());
    const std::uint64_t kept = merged.transcripts.size();
    TLOG_INFO("{} transcripts considered, {} processed ({} removed for overlaps).", kept + removed, kept, removed);
    auto sorted = std::make_shared<const types::SortedPairs>(types::SortedPairs::of(std::move(pairs)));
    TLOG_DEBUG("breaks preprocessed");
    return sorted;
}

// Starts the stages that need only the records' results, so that they run
// while the pool makes and sorts the pairs, as far as the run writes their
// files: the transcripts file (into the stage list); the novel exons
// (returned: that stage is joined last, after the output stages).
std::optional<parallel::StageThread> start_record_stages(std::vector<parallel::StageThread>& stages,
                                                         const RunOutputs& outputs, const OpenedInputs& inputs,
                                                         ConvertedRecords& converted,
                                                         const SharedAnnotation& annotation) {
    if (outputs.transcripts) {
        stages.emplace_back(
            [path = *outputs.transcripts, merged = converted.merged] { transcript_writer(path, merged); });
    }
    std::optional<parallel::StageThread> novel_exons;
    if (outputs.unannotated) {
        novel_exons.emplace([path = *outputs.unannotated, set = std::move(converted.segments),
                             occurrences = std::move(converted.occurrences), names = inputs.references.target_names,
                             numbers = std::move(converted.segment_numbers), annotation]() mutable {
            novel_exon_thread(path, set->take(std::move(occurrences), numbers), names, annotation);
        });
    }
    return novel_exons;
}

// Starts the stages that write the run's results from the sorted pairs: the
// events, and the per-breakpoint file when the run writes it.
void start_output_stages(std::vector<parallel::StageThread>& stages, const RunOutputs& outputs, OpenedInputs& inputs,
                         const ConvertedRecords& converted, const SharedPairs& pairs, const SharedSettings& settings,
                         const SharedAnnotation& annotation) {
    // Shares the merged transcripts rather than copying them: they are the
    // run's largest kept data.
    const auto& merged = converted.merged;
    const SharedTranscripts transcripts(merged, &merged->transcripts);
    stages.emplace_back(
        [events = outputs.events, rg = std::move(inputs.rg_info), pairs, settings, transcripts, annotation]() mutable {
            breakgroup_thread(events, std::move(rg), pairs, settings, transcripts, annotation);
        });
    if (outputs.breakpoints) {
        stages.emplace_back([path = *outputs.breakpoints, pairs, merged] { write_breakpoints(path, pairs, merged); });
    }
}

}  // namespace

Results scan_single_bam(cli::Settings settings_value) {
    const auto settings = std::make_shared<const cli::Settings>(std::move(settings_value));
    TLOG_INFO("CLI: {}", fmt::join(util::process_arguments(), " "));
    TLOG_TRACE("Settings: {}", util::debug_string(*settings));
    const RunOutputs outputs = name_run_outputs(*settings, info_enabled());
    OpenedInputs inputs = open_inputs_and_claim_outputs(*settings, outputs);
    std::optional<parallel::StageThread> remover = start_removing_earlier_outputs(outputs);
    list_unwritten_outputs_for_failure(outputs);
    const SharedAnnotation annotation = load_run_annotation(*settings);
    if (remover) (void)remover->join();  // nothing in it fails; the first output is created next

    const auto counters = std::make_shared<RunCounters>();
    ConvertedRecords converted = read_and_convert(inputs, settings, annotation, counters, outputs.failing_transcripts);

    std::vector<parallel::StageThread> stages;
    std::optional<parallel::StageThread> novel_exons =
        start_record_stages(stages, outputs, inputs, converted, annotation);
    const SharedPairs pairs = pair_transcripts(*converted.merged, *annotation, *settings, *counters);
    start_output_stages(stages, outputs, inputs, converted, pairs, settings, annotation);
    for (auto& stage : stages) parallel::join_or_exit(stage);
    if (novel_exons) parallel::join_or_exit(*novel_exons);

    util::keep_until_exit(converted.merged);
    util::keep_until_exit(pairs);
    util::keep_until_exit(annotation);
    return counters->results();
}

}  // namespace tessaly::bam_scanner
