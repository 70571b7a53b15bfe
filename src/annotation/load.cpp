// Choosing the annotation source by the path's ending.

#include "annotation/load.hpp"

#include <fmt/format.h>

#include "gff/reader.hpp"
#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::annotation";
}  // namespace

Outcome<Annotation> load_annotation(const std::filesystem::path& path, std::int32_t min_support_level,
                                    bool allow_lnc_rna) {
    const std::string name = util::display_path(path);
    TLOG_DEBUG("Loading from {}", name);
    // The ending is tested on the displayed name, and the cache reader handles ".gz" and ".xz"
    // itself.
    if (name.ends_with("bin") || name.ends_with("bin.xz") || name.ends_with("bin.gz"))
        return load_binary_annotation(path);
    // The GTF's records go straight into the build, without a list of them all.
    auto reader = detail::open_gtf(path, name);
    if (!reader) return reader.error();
    detail::AnnotationBuilder builder;
    // This is 0 for compressed files, otherwise the file size over 400 bytes: a 40,000,000-byte
    // plain GTF reserves room for 100,000 records.
    builder.reserve(detail::expected_records(path, name));
    detail::read_intervals(reader.value(), min_support_level, allow_lnc_rna,
                           [&builder](types::TaggedIntervalMeta&& record) { builder.add(std::move(record)); });
    // This is checked before `finish`, so a file whose rows were all dropped stops the program
    // with a message instead of building an empty annotation.
    stop_if_no_records(builder.count(), path);
    // `finish` takes the builder as an rvalue; `true` makes it log the record count.
    return std::move(builder).finish(true);
}

void stop_if_no_records(std::size_t records, const std::filesystem::path& path) {
    // Any kept record, even one, lets the load go on.
    if (records > 0) return;
    util::stop(
        fmt::format("No annotation records in {}: no gene, exon or UTR row was kept (the file is empty or "
                    "unreadable, or the filters dropped every row)",
                    util::debug_string(path)));
}

}  // namespace tessaly::annotation
