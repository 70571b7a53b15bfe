#include "bin/gff_cache.hpp"

#include "annotation/cache_format.hpp"
#include "annotation/load.hpp"
#include "cli/file_checks.hpp"
#include "cli/log_level.hpp"
#include "logging/logger.hpp"
#include "util/buffered_file.hpp"
#include "util/debug_form.hpp"
#include "util/name_locks.hpp"
#include "util/os_error.hpp"
#include "util/resolved_name.hpp"
#include "util/staged_file.hpp"
#include "util/stop.hpp"

namespace tessaly::bin {

namespace {

constexpr std::string_view LOG_TARGET = "tessaly";

// Takes the cache's name from other runs (one writing it now is refused),
// removes the temporary files that killed runs left for it, and checks that
// its temporary name fits its folder, before the GTF is parsed.
void claim_cache_name(const cli::GFFSettings& settings) {
    const util::ResolvedName cache = util::resolve_name(settings.output_fn);
    const util::NameLockResult lock = util::lock_name(cache);
    if (lock.outcome != util::NameLockResult::Outcome::Taken &&
        lock.outcome != util::NameLockResult::Outcome::NotNeeded) {
        util::stop(util::lock_refusal(settings.output_fn, lock));
    }
    if (lock.outcome == util::NameLockResult::Outcome::Taken) {
        util::StagedFile::remove_stale_temporaries(cache, {util::resolve_name(settings.input_fn).identity});
    }
    int error = 0;
    // Made and removed at once: what would stop the writer after the parse
    // (a name too long, a folder closed to this process) stops the run now.
    if (!util::StagedFile::create(settings.output_fn, error)) {
        util::stop(util::BufferedFile::create_failure(settings.output_fn) + ": " + util::os_error_text(error));
    }
}

}  // namespace

void run_gff_cache(const cli::GFFSettings& settings) {
    const logging::Level level =
        cli::resolve_log_level(settings.verbosity, settings.log_level, cli::LevelNameMatch::Exact);
    logging::start(level);
    TLOG_DEBUG("Parsed in settings: {} at debug level {}", util::debug_string(settings),
               logging::level_debug_name(level));
    cli::check_file_exists(LOG_TARGET, "Annotation file", settings.input_fn);
    // A dangling link counts: the cache is never written through one.
    if (cli::name_is_taken(settings.output_fn)) {
        util::stop(std::string(annotation::REFUSE_OVERWRITE));
    }
    claim_cache_name(settings);

    auto parsed =
        annotation::parse_intervals(settings.transcript_support_level, settings.allow_lnc_rna, settings.input_fn);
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
