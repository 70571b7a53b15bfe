// GTF reading and the record filters.

#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "annotation/load.hpp"
#include "annotation/record_from_row.hpp"
#include "gff/reader.hpp"
#include "logging/logger.hpp"
#include "parallel/huge_pages.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::annotation {
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::annotation";

// Every this many kept rows a progress record is logged.
constexpr std::uint64_t PROGRESS_EVERY = 10000;
// GTF positions are 1-based; the 0-based closed range must fit in 32 bits.
constexpr std::uint64_t MAX_POSITION = std::uint64_t{std::numeric_limits<std::int32_t>::max()} + 1;

// Fewer bytes of GTF text than GENCODE or Ensembl files hold per kept row
// (they hold 500 to 800), so that a list reserved by file size rarely grows.
constexpr std::uintmax_t BYTES_PER_KEPT_ROW = 400;

// The attributes that the filters and the records read.
constexpr std::array<std::string_view, 5> USED_ATTRIBUTES = {"gene_id", "gene_name", "gene_type",
                                                             "transcript_support_level", "tag"};

bool kept_feature(std::string_view feature) { return feature == "UTR" || feature == "exon" || feature == "gene"; }

// A signed 32-bit decimal: an optional sign, then digits only.
std::optional<std::int32_t> parse_support_level(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool dropped_by_filters(const gff::Record& row, std::int32_t min_support_level, bool allow_lnc_rna) {
    if (const auto level_text = row.first_value("transcript_support_level")) {
        const auto level = parse_support_level(*level_text);
        if (level && *level < min_support_level) return true;
    }
    if (!allow_lnc_rna) {
        const auto gene_type = row.first_value("gene_type");
        if (gene_type && *gene_type == "lncRNA") return true;
    }
    return false;
}

// A kept row that a record cannot hold stops the program, naming the row.
void check_representable(const gff::Record& row, std::uint64_t line, const std::string& input) {
    if (row.strand != "+" && row.strand != "-")
        util::stop(fmt::format("Unexpected strand {} in line {} of GTF file {}: expected \"+\" or \"-\"",
                               util::debug_string(row.strand), line, input));
    if (row.start > MAX_POSITION || row.end > MAX_POSITION)
        util::stop(fmt::format("Position out of range in line {} of GTF file {}: start {}, end {} (at most {})", line,
                               input, row.start, row.end, MAX_POSITION));
}

gff::OpenResult<gff::ByteSource> open_by_name(const std::filesystem::path& path, std::string_view name) {
    if (name.ends_with(".gz")) return gff::open_gzip(path);
    if (name.ends_with(".xz")) return gff::open_xz(path);
    return gff::open_file(path);
}

}  // namespace

namespace detail {

std::size_t expected_records(const std::filesystem::path& path, std::string_view name) {
    // Room reserved ahead is only address space until it is filled; growing
    // a list instead would write every record twice.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || name.ends_with(".gz") || name.ends_with(".xz")) return 0;
    return static_cast<std::size_t>(size / BYTES_PER_KEPT_ROW);
}

Outcome<gff::Reader> open_gtf(const std::filesystem::path& path, const std::string& name) {
    auto opened = open_by_name(path, name);
    if (const auto* error = std::get_if<gff::OpenError>(&opened)) return LoadError::os(error->code, error->context);
    return gff::Reader(std::move(std::get<0>(opened)), name);
}

void read_intervals(gff::Reader& reader, std::int32_t min_support_level, bool allow_lnc_rna, const RecordSink& sink) {
    gff::Records rows = reader.records();
    gff::Record row;
    types::RecentTexts texts;
    std::uint64_t kept = 0;
    for (;;) {
        const gff::RowStatus status = rows.read_row(row);
        if (status == gff::RowStatus::End) break;
        if (status == gff::RowStatus::RowError) continue;
        if (status == gff::RowStatus::StreamError)
            util::stop(fmt::format("Failed to read GTF file {}: {}", reader.name(), rows.stream_error()));
        // The feature test comes first: most rows are dropped without parsing column 9.
        if (!kept_feature(row.feature)) continue;
        rows.parse_attributes(row, USED_ATTRIBUTES);
        if (dropped_by_filters(row, min_support_level, allow_lnc_rna)) continue;
        check_representable(row, rows.line_number(), reader.name());
        ++kept;
        if (kept % PROGRESS_EVERY == 0) TLOG_DEBUG("Processed {} features from reference annotation dataset.", kept);
        sink(record_from_row(row, row.feature, texts));
    }
}

}  // namespace detail

Outcome<std::vector<types::TaggedIntervalMeta>> parse_intervals(std::int32_t min_support_level, bool allow_lnc_rna,
                                                                const std::filesystem::path& path) {
    const std::string name = util::display_path(path);
    auto reader = detail::open_gtf(path, name);
    if (!reader) return reader.error();
    std::vector<types::TaggedIntervalMeta> records;
    records.reserve(detail::expected_records(path, name));
    parallel::advise_huge_pages(records);
    detail::read_intervals(reader.value(), min_support_level, allow_lnc_rna,
                           [&records](types::TaggedIntervalMeta&& record) { records.push_back(std::move(record)); });
    return records;
}

std::vector<types::TaggedIntervalMeta> reader_to_intervals(gff::Reader& reader, std::int32_t min_support_level,
                                                           bool allow_lnc_rna) {
    std::vector<types::TaggedIntervalMeta> records;
    detail::read_intervals(reader, min_support_level, allow_lnc_rna,
                           [&records](types::TaggedIntervalMeta&& record) { records.push_back(std::move(record)); });
    return records;
}

}  // namespace tessaly::annotation
