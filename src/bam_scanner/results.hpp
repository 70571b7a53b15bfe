#pragma once
// The run's read counters, and the final values that the pipeline returns to
// start-up for the read summary.

#include <atomic>
#include <cstdint>

namespace tessaly::bam_scanner {

// What the pipeline returns: every count final.
struct Results {
    std::int64_t total_reads = 0;
    std::int64_t flag_filtered = 0;
    std::int64_t sa_reads = 0;
    std::int64_t real_cell_filtered = 0;
    std::int64_t invalid_records = 0;
    std::int64_t damaged_inputs = 0;  // the run's results miss what these held
};

// The counters of one run. The batch jobs add to the atomic ones while they
// run; the reading loop sets the others; all are read once every job has
// ended.
struct RunCounters {
    std::atomic<std::int64_t> flag_filtered{0};
    std::atomic<std::int64_t> sa_reads{0};
    std::atomic<std::int64_t> removed_for_overlaps{0};
    std::int64_t total_reads = 0;
    std::int64_t real_cell_filtered = 0;
    std::int64_t invalid_records = 0;
    std::int64_t damaged_inputs = 0;

    [[nodiscard]] Results results() const {
        return {total_reads,        flag_filtered.load(), sa_reads.load(),
                real_cell_filtered, invalid_records,      damaged_inputs};
    }
};

}  // namespace tessaly::bam_scanner
