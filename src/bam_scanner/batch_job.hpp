#pragma once
// The job that converts one batch of records on the job pool, and the
// collector thread that puts the batches' results back in reading order.

#include <cstdint>
#include <memory>
#include <utility>

#include "bam_scanner/failing_writer.hpp"
#include "bam_scanner/record_conversion.hpp"
#include "bamstream/record_batch.hpp"
#include "cli/settings.hpp"
#include "parallel/channel.hpp"
#include "parallel/job_pool.hpp"
#include "parallel/page_warmer.hpp"
#include "unannotated/aligned_segment_multiset.hpp"

namespace tessaly::bam_scanner {

// (batch number, the batch's results)
using BatchMessage = std::pair<std::uint32_t, BatchTranscripts>;
using ResultsSender = parallel::Sender<BatchMessage>;
using ResultsReceiver = parallel::Receiver<BatchMessage>;

// Everything one batch job holds; released when the job ends, its sending
// end included, so that the collector ends after the last job.
struct BatchJob {
    bamstream::RecordBatch records;
    std::uint32_t number = 0;
    ResultsSender sender;
    RecordConversionData data;
    std::shared_ptr<unannotated::LockedSegmentSet> segments;
    std::shared_ptr<const cli::Settings> settings;
    std::shared_ptr<FailingWriter> failing;  // null without a failing-transcripts file
    std::int32_t min_segment_length = 1;
    std::shared_ptr<bamstream::BatchRecycler> recycler;  // takes the emptied batch back
    // Told how much memory the batch's pairs will take once the batches are
    // done; null for none.
    std::shared_ptr<parallel::PageWarmer> warmer;
};

// Converts the batch and sends (number, results); stops when nobody receives.
void batch_job(BatchJob job);

// The pool that runs a run's batch jobs: `workers` threads (at least one)
// and a queue of one waiting batch per worker, enough to keep every worker
// busy while the reader fills the next batch, few enough that memory stays
// bounded however far the reader could run ahead.
[[nodiscard]] std::unique_ptr<parallel::JobPool> make_batch_pool(std::size_t workers);

// Hands one batch's job to `pool`. With two or more workers the reader runs
// the job itself, rather than wait, when the queue is full; a single worker
// converts the batches one after another, in reading order.
template <class Job>
void submit_batch_job(parallel::JobPool& pool, Job&& job) {
    if (pool.workers() > 1)
        pool.submit_or_run(std::forward<Job>(job));
    else
        pool.submit(std::forward<Job>(job));
}

// Receives results until every sender is gone; returns the transcripts of all
// batches in ascending batch number and the per-gene-id counts of all their
// gene mentions ("N/A" with 0 once any batch arrived).
[[nodiscard]] ThreadResults results_collector_thread(ResultsReceiver receiver);

}  // namespace tessaly::bam_scanner
