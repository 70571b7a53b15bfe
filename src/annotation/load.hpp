#pragma once
// Reading an annotation: GTF parsing, the binary cache reader and the build
// of the in-memory `Annotation`.

#include <cstdint>
#include <filesystem>
#include <functional>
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
[[nodiscard]] Outcome<std::vector<types::TaggedIntervalMeta>> parse_intervals(std::int32_t min_support_level,
                                                                              bool allow_lnc_rna,
                                                                              const std::filesystem::path& path);

// The filtering and record building of `parse_intervals` over an open reader.
[[nodiscard]] std::vector<types::TaggedIntervalMeta> reader_to_intervals(gff::Reader& reader,
                                                                         std::int32_t min_support_level,
                                                                         bool allow_lnc_rna);

// Reads a binary annotation cache (plain, ".gz" or ".xz") and builds the annotation.
[[nodiscard]] Outcome<Annotation> load_binary_annotation(const std::filesystem::path& path);

// A path ending in "bin", "bin.gz" or "bin.xz" is read as a cache, anything
// else as GTF with the two filters.
[[nodiscard]] Outcome<Annotation> load_annotation(const std::filesystem::path& path, std::int32_t min_support_level,
                                                  bool allow_lnc_rna);

// Stops when an annotation file gave no record: an empty or unreadable file,
// or one whose rows the filters all dropped, would otherwise give a run
// without genes that reports success. The message names the file.
void stop_if_no_records(std::size_t records, const std::filesystem::path& path);

// Builds the annotation from records (taken over).
[[nodiscard]] Annotation build_annotation(std::vector<types::TaggedIntervalMeta> records);

namespace detail {

// Receives the records of a reader one by one.
using RecordSink = std::function<void(types::TaggedIntervalMeta&&)>;

// About how many records a plain GTF gives, from its size; 0 when unknown.
[[nodiscard]] std::size_t expected_records(const std::filesystem::path& path, std::string_view name);

// A GTF reader over the file, its gzip decoder or `xz`, chosen by the name's ending.
[[nodiscard]] Outcome<gff::Reader> open_gtf(const std::filesystem::path& path, const std::string& name);

// The work of `reader_to_intervals`, handing each record to `sink` instead of a list.
void read_intervals(gff::Reader& reader, std::int32_t min_support_level, bool allow_lnc_rna, const RecordSink& sink);

// Builds an annotation from records handed in one at a time, so that a
// loader need not hold the whole record list beside the trees.
class AnnotationBuilder {
public:
    AnnotationBuilder();
    ~AnnotationBuilder();
    AnnotationBuilder(const AnnotationBuilder&) = delete;
    AnnotationBuilder& operator=(const AnnotationBuilder&) = delete;

    // Room for this many records (only address space until they come).
    void reserve(std::size_t records);
    void add(types::TaggedIntervalMeta&& record);
    // Room for `count` more records at the end, for the caller to fill in
    // place (from any threads); `commit_room` then takes them.
    [[nodiscard]] std::span<types::INode> add_room(std::size_t count);
    // Takes the filled records of the room given so far, up to the `end`-th
    // record of all; while one thread does so, others may fill later room.
    void commit_room(std::size_t end);
    // The records taken.
    [[nodiscard]] std::size_t count() const { return count_; }

    // The annotation; with `log_count` it logs "Loaded {} annotation records"
    // once the gene map is complete.
    [[nodiscard]] Annotation finish(bool log_count) &&;

private:
    struct Regions;
    std::unique_ptr<Regions> regions_;
    // Maps the room of the next records ahead of their use, on the pool.
    void map_room(std::size_t records);
    // Enters the region of the node added last.
    void number_region(const types::IntervalMeta& meta);

    std::uint32_t current_ = 0;  // the region number of the last record
    std::size_t count_ = 0;
    std::size_t mapped_ = 0;  // records for which room is mapped ahead
};

}  // namespace detail

}  // namespace tessaly::annotation
