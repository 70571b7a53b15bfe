#include "bin/discover.hpp"

#include <utility>

#include <fmt/format.h>

#include "bam_scanner/read_summary.hpp"
#include "bam_scanner/scan_single_bam.hpp"
#include "cli/file_checks.hpp"
#include "cli/prepare_settings.hpp"
#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "util/stop.hpp"

namespace tessaly::bin {

namespace {
// Start-up records carry the target of the command-line module.
constexpr std::string_view LOG_TARGET = "tessaly::cli";
}  // namespace

void run_discover(cli::Settings parsed) {
    auto [settings, level] = cli::prepare_settings(std::move(parsed));
    parallel::start_global_pool(settings.threads);
    logging::start(level);
    TLOG_TRACE("Settings struct size is {}", sizeof(cli::Settings));
    cli::check_file_exists(LOG_TARGET, "Annotation file", settings.reference_gtf_fn);
    if (settings.additional_bams) {
        TLOG_WARN(
            "Deprecation warning: -b is deprecated. Provide input bam files/urls/fofns as positional "
            "arguments.");
    }
    const bam_scanner::Results results = bam_scanner::scan_single_bam(std::move(settings));
    bam_scanner::log_read_summary(results);
    if (results.damaged_inputs > 0) {
        // The outputs are complete for what could be read, but a success
        // would let the missing reads pass unnoticed.
        util::exit_stopped(
            fmt::format("The results are incomplete: {} damaged input{} (see the errors above); the "
                        "outputs hold only the records that could be read",
                        results.damaged_inputs, results.damaged_inputs == 1 ? "" : "s"));
    }
}

}  // namespace tessaly::bin
