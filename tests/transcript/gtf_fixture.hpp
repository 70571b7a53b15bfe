#pragma once
// Small hand-written annotations for the transcript tests: GTF rows built by
// `gtf_row`, loaded through the real GTF reader and annotation build.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "annotation/load.hpp"
#include "types/annotation_records.hpp"
#include "types/interval.hpp"

namespace tessaly::transcript::testing {

// One GTF row; `start` and `end` are 1-based and inclusive as in GTF, so the
// feature's closed range is start - 1 .. end - 1.
inline std::string gtf_row(std::string_view rname, std::string_view feature, int start, int end, char strand,
                           std::string_view gene_id, std::string_view gene_name) {
    return std::string(rname) + "\ttest\t" + std::string(feature) + "\t" + std::to_string(start) + "\t" +
           std::to_string(end) + "\t.\t" + strand + "\t.\tgene_id \"" + std::string(gene_id) + "\"; gene_name \"" +
           std::string(gene_name) + "\"; gene_type \"protein_coding\";\n";
}

inline annotation::Annotation annotation_from_gtf(const std::string& gtf) {
    static std::atomic<int> counter{0};
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessaly_transcript_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".gtf");
    std::ofstream(path) << gtf;
    auto loaded = annotation::load_annotation(path, 0, true);
    std::filesystem::remove(path);
    if (!loaded) {
        ADD_FAILURE() << "fixture annotation did not load";
        return {};
    }
    return std::move(loaded).value();
}

// A block of a read on `rname`/`strand` covering pos..end (exclusive).
inline types::Interval read_block(std::string_view rname, bool strand, std::int64_t pos, std::int64_t end,
                                  std::int64_t qstart = 0) {
    types::Interval block;
    block.rname = std::string(rname);
    block.tid = 0;
    block.pos = pos;
    block.end = end;
    block.qstart = qstart;
    block.qend = qstart + (end - pos);
    block.strand = strand;
    block.nm = 0;
    block.mapq = 60;
    block.identity = 1.0f;
    return block;
}

// A node for scoring tests, not from any annotation.
inline types::INode node(std::int32_t first, std::int32_t last, std::string_view id, std::string_view feature = "exon",
                         std::string_view rname = "chr1", bool strand = true) {
    types::IntervalMeta meta;
    meta.rname = std::string(rname);
    meta.id = std::string(id);
    meta.feature = std::string(feature);
    meta.strand = strand;
    return types::INode(first, last, std::move(meta));
}

}  // namespace tessaly::transcript::testing
