// Times the reading part of a `discover` run alone: the inputs opened and
// read into batches as a run reads them, with the same decompression threads,
// batch size and bound on waiting batches, but every batch handed straight
// back instead of converted. Its time plus the annotation load is the least a
// run can take with this reading structure, however cheap the conversion.
//   read_floor <bam> [threads (default 8)]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bam_scanner/batch_job.hpp"
#include "bam_scanner/inputs.hpp"
#include "bam_scanner/record_loop.hpp"
#include "bamstream/record_batch.hpp"
#include "cli/settings.hpp"

int main(int argc, char** argv) {
    using namespace tessaly;
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_floor <bam> [threads]\n");
        return 1;
    }
    cli::Settings settings;
    settings.bam_fn = {argv[1]};
    settings.threads = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 8;

    const auto start = std::chrono::steady_clock::now();
    bam_scanner::OpenedInputs inputs = bam_scanner::open_inputs(settings);
    auto pool = bam_scanner::make_batch_pool(settings.threads);
    auto recycler = std::make_shared<bamstream::BatchRecycler>(settings.batch_size);
    std::uint64_t batches = 0;
    const bam_scanner::ReadCounts counts = bam_scanner::read_records(
        inputs.readers, settings, *recycler, [&](bamstream::RecordBatch batch, std::uint64_t) {
            ++batches;
            bam_scanner::submit_batch_job(
                *pool, [recycler, batch = std::move(batch)]() mutable { recycler->give_back(std::move(batch)); });
        });
    pool->wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("records %lld\tbatches %llu\treading %.3f s\n", static_cast<long long>(counts.total_reads),
                static_cast<unsigned long long>(batches), seconds);
}
