/*
 * Logs a run's read counts once reading is done. Malformed records are reported as a warning, and
 * only when there were some; real-cell filtering is reported only when it removed reads.
 */
#include "bam_scanner/read_summary.hpp"

#include "logging/logger.hpp"
#include "util/number_format.hpp"

namespace tessaly::bam_scanner {

namespace {
constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";
}

void log_read_summary(const Results& results) {
    TLOG_INFO("Total reads:\t{}", results.total_reads);
    TLOG_INFO("Reads filtered for bam flags:\t{}", results.flag_filtered);
    if (results.invalid_records != 0) {
        TLOG_WARN("Lines invalid or malformed (not counted in total reads):\t{}", results.invalid_records);
    }
    if (results.real_cell_filtered != 0) {
        TLOG_INFO("Reads filtered for not being marked as being from real cells:\t{}", results.real_cell_filtered);
    }
    TLOG_INFO("Reads with SA tag:\t{}", results.sa_reads);
    // For example, 25 SA reads out of 200 gives 12.5, which is logged with three decimals.
    const double percentage = static_cast<double>(results.sa_reads) / static_cast<double>(results.total_reads) * 100.0;
    TLOG_INFO("% with SA tag:\t{}", util::fixed_float(percentage, 3));
}

}  // namespace tessaly::bam_scanner
