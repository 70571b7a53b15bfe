/*
 * Clusters a run's unannotated segments and writes two files at once: a StageThread owns the
 * clusters and writes the clusters file while this thread writes the segments file. The segment
 * lines are built on the global pool, in waves of texts that each cover a stretch of the sorted
 * segment order, and each wave is written in text order before the next is built. The writer is
 * started before the segments file and joined after it, so a failure on either side stops the
 * stage.
 */
#include "bam_scanner/novel_exon_stage.hpp"

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "parallel/stage_thread.hpp"
#include "unannotated/novel_exon_nodes.hpp"
#include "util/buffered_file.hpp"
#include "util/debug_form.hpp"
#include "util/number_format.hpp"
#include "util/os_error.hpp"
#include "util/paths.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {

namespace {

constexpr std::string_view LOG_TARGET = "tessaly::bam_scanner";

constexpr std::string_view SEGMENTS_HEADER = "#chr\tstart\tstop\teventid\tstrand\tsegmentid\tclusterid\treadname(id)\n";
constexpr std::string_view CLUSTERS_HEADER = "#chr\tstart\tstop\tnovelexoncluster\tstrand\tconstituent_intervals\n";

// Gives the reason in its display form, where the clusters failure below uses the debug form.
[[noreturn]] void stop_segments_write(int error, const std::filesystem::path& path) {
    util::stop(fmt::format("Error in write_missing_exons: {} to path {}", util::os_error_display(error),
                           util::debug_string(path)));
}

// The file is named after the reason, as the segments file's failure names its own.
[[noreturn]] void stop_clusters_write(int error, const std::filesystem::path& path) {
    util::stop(fmt::format("Failed to write interval clusters.: {} to path {}", util::os_error_debug(error),
                           util::debug_string(path)));
}

// The lines are made on the pool, a stretch of segments per text, a wave of
// texts at a time, and written in order: the file holds a line for every
// occurrence, millions in a run, and one thread making them all was the end
// of the run. A wave holds some megabytes of text.
constexpr std::size_t SEGMENTS_PER_TEXT = 1024;
constexpr std::size_t TEXTS_PER_WAVE = 32;

// Appends the lines of the segments at places `first` to `last` - 1 of the
// order. Every occurrence of a segment shares all columns but the event and
// the read: the segment's part of its lines is built once.
void append_segment_lines(std::string& out, const unannotated::AlignedSegmentMultiSet& segments,
                          const unannotated::OccurrencesByRank& occurrences, const std::vector<std::string>& names,
                          std::size_t first, std::size_t last) {
    // Both column parts live outside the loop and are refilled for each segment, so their storage
    // is reused across the stretch.
    std::string before_event;
    std::string after_event;
    const std::vector<std::uint64_t>& order = *segments.sorted_segments;
    for (std::size_t rank = first; rank < last; ++rank) {
        const std::uint64_t id = order[rank];
        const unannotated::AlignedSegment& segment = segments.rev_id_lut[id];
        before_event = unannotated::reference_name(names, segment);
        before_event += '\t';
        util::append_decimal(before_event, segment.start);
        before_event += '\t';
        util::append_decimal(before_event, segment.stop);
        before_event += "\tevent";
        // A true strand prints "+", a false one "-".
        after_event = segment.strand ? "\t+\tsegment" : "\t-\tsegment";
        util::append_decimal(after_event, id);
        after_event += "\tcluster";
        // A segment without a cluster id prints cluster-1.
        util::append_decimal(after_event, segments.cluster_ids[id].value_or(-1));
        after_event += '\t';
        // Each occurrence gives one line such as
        // "chr1\t100\t200\tevent7\t+\tsegment3\tcluster5\tR(R)", with the read name R printed
        // twice.
        for (const unannotated::EventRef& occurrence : occurrences.of_rank(rank)) {
            const std::string_view read = segments.occurrences.read_names[occurrence.read_name];
            out += before_event;
            util::append_decimal(out, occurrence.event_id);
            out += after_event;
            out += read;
            out += '(';
            out += read;
            out += ")\n";
        }
    }
}

}  // namespace

std::filesystem::path clusters_path(const std::filesystem::path& unannotated_bed) {
    auto path = util::prepend_suffix_to_extension(unannotated_bed, "bed", "clusters");
    // When the name has no "bed" ending, the first call returns it unchanged, and the suffix is
    // appended instead, so the clusters file never takes the segments file's name.
    if (path == unannotated_bed) path = util::append_suffix_to_last(unannotated_bed, ".clusters.bed");
    return path;
}

void novel_exon_thread(std::filesystem::path unannotated_bed, unannotated::AlignedSegmentMultiSet segments,
                       std::shared_ptr<const std::vector<std::string>> target_names,
                       std::shared_ptr<const annotation::Annotation> annotation) {
    auto clusters_file = clusters_path(unannotated_bed);
    std::vector<ivlclust::Cluster> clusters = segments.convert_and_cluster(*target_names, *annotation);
    // The count is kept here because the clusters are moved into the writer on the next line.
    const std::size_t cluster_count = clusters.size();
    parallel::StageThread writer([clusters = std::move(clusters), path = std::move(clusters_file)]() mutable {
        cluster_writer_thread(std::move(clusters), std::move(path));
    });
    if (!segments.data.empty()) {
        TLOG_INFO("Found {} unknown exonic intervals ({} unique), clustered into {} groups", segments.total_events,
                  segments.data.size(), cluster_count);
    }
    // Runs while the clusters writer is still working on its own file.
    write_missing_exons(unannotated_bed, segments, *target_names);
    // A writer that failed makes the join return false, which stops this stage as well.
    if (!writer.join()) util::stop("called `Result::unwrap()` on an `Err` value: Any { .. }");
}

void write_missing_exons(const std::filesystem::path& path, unannotated::AlignedSegmentMultiSet& segments,
                         const std::vector<std::string>& names) {
    int error = 0;
    auto file = util::BufferedFile::create(path, error);
    // A creation failure is reported without the OS reason.
    if (!file) util::stop("Failed to open path " + util::debug_string(path) + " for writing");
    // Built before the header is written, so every text of every wave reads the same occurrence
    // order.
    const unannotated::OccurrencesByRank occurrences = segments.occurrences_in_segment_order();
    if ((error = file->write(SEGMENTS_HEADER)) != 0) stop_segments_write(error, path);

    const std::size_t count = segments.sorted_segments->size();
    // Rounds up: 2500 segments make (2500 + 1023) / 1024 = 3 texts, and the third covers ranks
    // 2048 to 2499.
    const std::size_t texts = (count + SEGMENTS_PER_TEXT - 1) / SEGMENTS_PER_TEXT;
    std::vector<std::string> wave;
    for (std::size_t first_text = 0; first_text < texts; first_text += TEXTS_PER_WAVE) {
        // Only the last wave can be shorter than 32 texts; strings kept from the earlier wave are
        // cleared before reuse.
        wave.resize(std::min(TEXTS_PER_WAVE, texts - first_text));
        parallel::for_each_index(wave.size(), [&](std::size_t k) {
            const std::size_t first = (first_text + k) * SEGMENTS_PER_TEXT;
            wave[k].clear();
            append_segment_lines(wave[k], segments, occurrences, names, first,
                                 std::min(first + SEGMENTS_PER_TEXT, count));
        });
        // Writing in index order keeps the file in segment order, whichever pool thread finished
        // first.
        for (const std::string& text : wave) {
            if ((error = file->write(text)) != 0) stop_segments_write(error, path);
        }
    }
    // Closing writes out what is still buffered, so a write error can first appear here.
    if ((error = file->close()) != 0) stop_segments_write(error, path);
}

void cluster_writer_thread(std::vector<ivlclust::Cluster> clusters, std::filesystem::path path) {
    TLOG_DEBUG("Writing clusters to {}", util::display_path(path));
    int error = 0;
    auto file = util::BufferedFile::create(path, error);
    if (!file) stop_clusters_write(error, path);
    if ((error = file->write(CLUSTERS_HEADER)) != 0) stop_clusters_write(error, path);
    std::string line;
    for (const ivlclust::Cluster& cluster : clusters) {
        // One string is reused for every cluster line.
        line.clear();
        cluster.format(line);
        line += '\n';
        if ((error = file->write(line)) != 0) stop_clusters_write(error, path);
    }
    if ((error = file->close()) != 0) stop_clusters_write(error, path);
}

}  // namespace tessaly::bam_scanner
