/*
 * Runs `gff-cache` up to its file checks. The log level is resolved with exact matching and the
 * logger is started first, so the settings are logged at debug level even when a check then fails.
 */
#include "cli/gff_cache.hpp"

#include "cli/file_checks.hpp"
#include "cli/log_level.hpp"
#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::cli {

namespace {
constexpr std::string_view LOG_TARGET = "tessaly";
}

void run_gff_cache(const GFFSettings& settings) {
    const logging::Level level =
        resolve_log_level(settings.verbosity, settings.log_level, LevelNameMatch::Exact);
    logging::start(level);
    TLOG_DEBUG("Parsed in settings: {} at debug level {}", util::debug_string(settings),
               logging::level_debug_name(level));
    check_file_exists(LOG_TARGET, "Annotation file", settings.input_fn);
    // stat is used, so an existing directory or a link to an existing file blocks the run, while a
    // dangling link does not.
    if (something_exists_at(settings.output_fn)) {
        util::stop("Error: cowardly refusing to overwrite binary output file.");
    }
    run_gff_cache_after_checks(settings);
}

}  // namespace tessaly::cli
