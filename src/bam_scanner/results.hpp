#pragma once
// The read counters that the pipeline returns to start-up for the read summary.

#include <atomic>
#include <cstdint>
#include <memory>

namespace tessaly::bam_scanner {

using SharedCounter = std::shared_ptr<std::atomic<std::int64_t>>;

struct Results {
    // Incremented by the batch jobs; read after every job has finished.
    SharedCounter sa_reads = std::make_shared<std::atomic<std::int64_t>>(0);
    SharedCounter flag_filtered = std::make_shared<std::atomic<std::int64_t>>(0);
    std::int64_t total_reads = 0;
    std::int64_t real_cell_filtered = 0;
    std::int64_t invalid_records = 0;
};

}  // namespace tessaly::bam_scanner
