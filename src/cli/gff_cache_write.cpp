/*
 * Second half of `gff-cache`: parses the GTF through the annotation loader with the support-level
 * and lncRNA filters. On failure it stops with the path and the loader's error text; otherwise it
 * logs the interval count and writes the records to the output file.
 */
#include "annotation/load.hpp"
#include "cli/gff_cache.hpp"
#include "logging/logger.hpp"
#include "annotation/cache_format.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::cli {

namespace {
constexpr std::string_view LOG_TARGET = "tessaly";
}

void run_gff_cache_after_checks(const GFFSettings& settings) {
    auto parsed = annotation::parse_intervals(settings.transcript_support_level,
                                              settings.allow_lnc_rna, settings.input_fn);
    // The result holds either the records or an error, and `error()` is read only in this branch.
    if (!parsed) {
        util::stop(fmt::format("Failed to parse gff features from file {}. Error: {}",
                               util::display_path(settings.input_fn), parsed.error().display()));
    }
    const auto& records = parsed.value();
    TLOG_INFO("Parsed in {} intervals", records.size());
    // The caller has already refused an output name that exists.
    annotation::write_serialized_intervals(settings.output_fn, records);
}

}  // namespace tessaly::cli
