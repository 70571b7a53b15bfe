#include "bam_scanner/batch_job.hpp"

#include <map>

#include "util/stop.hpp"

namespace tessaly::bam_scanner {

void batch_job(BatchJob job) {
    auto results = records_to_transcripts(job.records, *job.segments, job.data, job.min_segment_length,
                                          job.failing.get(), *job.settings);
    if (job.recycler) job.recycler->give_back(std::move(job.records));
    if (!job.sender.send({job.number, std::move(results)})) {
        util::stop("called `Result::unwrap()` on an `Err` value: SendError { .. }");
    }
}

ThreadResults results_collector_thread(ResultsReceiver receiver) {
    std::map<std::uint32_t, ThreadResults> batches;
    while (auto message = receiver.recv()) batches.insert_or_assign(message->first, std::move(message->second));

    ThreadResults merged;
    std::size_t total = 0;
    for (const auto& [number, batch] : batches) total += batch.transcripts.size();
    merged.transcripts.reserve(total);
    for (auto& [number, batch] : batches) {
        std::move(batch.transcripts.begin(), batch.transcripts.end(), std::back_inserter(merged.transcripts));
        for (const auto& [id, count] : batch.gene_counts) {
            auto& sum = merged.gene_counts[id];
            sum = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(count));
        }
    }
    return merged;
}

}  // namespace tessaly::bam_scanner
