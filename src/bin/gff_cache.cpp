#include "bin/gff_cache.hpp"

#include "annotation/cache_format.hpp"
#include "annotation/load.hpp"
#include "cli/file_checks.hpp"
#include "cli/log_level.hpp"
#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::bin {

namespace {
constexpr std::string_view LOG_TARGET = "tessaly";
}

void run_gff_cache(const cli::GFFSettings& settings) {
    const logging::Level level =
        cli::resolve_log_level(settings.verbosity, settings.log_level, cli::LevelNameMatch::Exact);
    logging::start(level);
    TLOG_DEBUG("Parsed in settings: {} at debug level {}", util::debug_string(settings),
               logging::level_debug_name(level));
    cli::check_file_exists(LOG_TARGET, "Annotation file", settings.input_fn);
    if (cli::something_exists_at(settings.output_fn)) {
        util::stop(std::string(annotation::REFUSE_OVERWRITE));
    }

    auto parsed = annotation::parse_intervals(settings.transcript_support_level, settings.allow_lnc_rna,
                                              settings.input_fn);
    if (!parsed) {
        util::stop(fmt::format("Failed to parse gff features from file {}. Error: {}",
                               util::display_path(settings.input_fn), parsed.error().display()));
    }
    const auto& records = parsed.value();
    TLOG_INFO("Parsed in {} intervals", records.size());
    annotation::stop_if_no_records(records.size(), settings.input_fn);
    annotation::write_serialized_intervals(settings.output_fn, records);
}

}  // namespace tessaly::bin
