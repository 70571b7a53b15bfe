#pragma once
// Reading an annotation: GTF parsing, the binary cache reader and the build
// of the in-memory `Annotation`.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "annotation/annotation.hpp"
#include "annotation/load_error.hpp"
#include "types/annotation_records.hpp"

namespace tessaly::gff {
class Reader;
}

namespace tessaly::annotation {

// Reads a GTF (plain; ".gz": gzip, every member in turn; ".xz": through the
// program `xz`) and returns one record per kept row, in file order. Only
// "gene", "exon" and "UTR" rows are kept, without rows whose
// transcript_support_level is below `min_support_level`, and without rows of
// gene_type "lncRNA" unless `allow_lnc_rna`. Opening failures (also a missing
// `xz`) are returned; damaged data or a failing `xz`, and a kept row that
// cannot be represented, stop the program with a message naming the file.
[[nodiscard]] Outcome<std::vector<types::TaggedIntervalMeta>> parse_intervals(
    std::int32_t min_support_level, bool allow_lnc_rna, const std::filesystem::path& path);

// The filtering and record building of `parse_intervals` over an open reader.
[[nodiscard]] std::vector<types::TaggedIntervalMeta> reader_to_intervals(gff::Reader& reader,
                                                                         std::int32_t min_support_level,
                                                                         bool allow_lnc_rna);

// Reads a binary annotation cache (plain, ".gz" or ".xz") and builds the annotation.
[[nodiscard]] Outcome<Annotation> load_binary_annotation(const std::filesystem::path& path);

// A path ending in "bin", "bin.gz" or "bin.xz" is read as a cache, anything
// else as GTF with the two filters.
[[nodiscard]] Outcome<Annotation> load_annotation(const std::filesystem::path& path,
                                                  std::int32_t min_support_level, bool allow_lnc_rna);

namespace detail {
// Room in the region map of a cache, whose records are not counted first.
inline constexpr std::size_t CACHE_REGIONS = 4096;
}  // namespace detail

// Builds the annotation from records (taken over).
[[nodiscard]] Annotation build_annotation(std::vector<types::TaggedIntervalMeta> records);

}  // namespace tessaly::annotation
