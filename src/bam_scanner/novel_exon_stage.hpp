#pragma once
// The novel-exon stage of a run: clusters the unannotated segments, writes
// the unannotated-segments file itself and the clusters file on a second
// thread at the same time.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "annotation/annotation.hpp"
#include "ivlclust/cluster.hpp"
#include "unannotated/aligned_segment_multiset.hpp"

namespace tessaly::bam_scanner {

// The clusters file of an unannotated-segments file: "clusters" inserted
// before its "bed" ending (x.unannotated.bed gives x.unannotated.clusters.bed),
// or, for a name without that ending, the name followed by ".clusters.bed",
// so that the two files never share a name.
[[nodiscard]] std::filesystem::path clusters_path(const std::filesystem::path& unannotated_bed);

// The stage thread's body: clusters `segments`, starts the clusters writer,
// logs a summary when there are segments, writes the unannotated-segments
// file and waits for the writer. Any failure, the writer's included, stops
// the stage.
void novel_exon_thread(std::filesystem::path unannotated_bed, unannotated::AlignedSegmentMultiSet segments,
                       std::shared_ptr<const std::vector<std::string>> target_names,
                       std::shared_ptr<const annotation::Annotation> annotation);

// Writes a header line, then one line per occurrence: segments in segment
// order (sorted first when they are not), each segment's occurrences in
// insertion order. Stops when the file cannot be created or written.
void write_missing_exons(const std::filesystem::path& path, unannotated::AlignedSegmentMultiSet& segments,
                         const std::vector<std::string>& names);

// The clusters writer's body: a header line, then every cluster's line in
// list order. Stops with "Failed to write interval clusters.", the reason and
// the path when the file cannot be created or written.
void cluster_writer_thread(std::vector<ivlclust::Cluster> clusters, std::filesystem::path path);

}  // namespace tessaly::bam_scanner
