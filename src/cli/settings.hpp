#pragma once
// The run configuration of `discover` (`Settings`) and of `gff-cache`
// (`GFFSettings`): plain records, filled by the command-line parser,
// completed at start-up, then only read.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::cli {

struct Settings {
    // Input names are paths (any bytes), URLs or lists of inputs.
    std::optional<std::vector<std::filesystem::path>> additional_bams;  // -b, deprecated
    std::vector<std::filesystem::path> bam_fn;                          // positional inputs
    std::filesystem::path reference_gtf_fn;
    std::filesystem::path output_prefix;
    std::string min_fusion_quality;
    std::uint64_t threads = 0;
    std::int64_t min_coverage = 2;
    double min_min_mapq = 0;
    float min_mean_identity = 0.93f;
    double min_mean_mapq = 10;
    double min_fusion_read_fraction = 0.25;
    double max_variability = 1000;
    std::int32_t max_readthrough = 100000;
    std::uint64_t max_genes_in_event = 3;
    bool real_cell_filtering = false;
    std::int32_t breakpoint_group_distance = 500;
    std::filesystem::path unannotated_bed;
    std::filesystem::path breakpoint_bed;
    std::int32_t min_segment_length = 1;
    bool allow_immune = false;
    bool immune_all = false;
    bool allow_mito = false;
    std::optional<std::int32_t> prom_filter = 8;
    bool emit_readthrough = false;
    bool disable_sense_antisense = false;
    bool emit_overlapping = false;
    bool emit_all_breakpoints = false;
    std::uint64_t batch_size = 4096;
    bool profile = false;
    std::int32_t transcript_support_level = 0;
    bool allow_lnc_rna = false;
    double min_fusion_fraction = 0.01;
    std::uint8_t verbosity = 0;
    std::string log_level;
    bool failing_transcripts = false;
    bool gene_centric_clustering = false;
    bool allow_no_genes = false;
    bool novel_exon_discovery = false;
    bool emit_novel_exons = false;
    bool extended_prior = false;
};

struct GFFSettings {
    std::filesystem::path input_fn;
    std::filesystem::path output_fn;
    std::int32_t transcript_support_level = 0;
    bool allow_lnc_rna = false;
    std::uint8_t verbosity = 0;
    std::string log_level;
};

// Debug forms: the record's name and its fields in declaration order.
void debug_append(std::string& out, const Settings& settings);
void debug_append(std::string& out, const GFFSettings& settings);

}  // namespace tessaly::cli
