// Choosing the annotation source and building the in-memory annotation.

#include "annotation/load.hpp"

#include <unordered_set>

#include "logging/logger.hpp"
#include "util/debug_form.hpp"

namespace tessaly::annotation {
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::annotation";

// Room for the gene maps of a typical annotation.
constexpr std::size_t EXPECTED_GENES = 8192;

using RegionMap = std::unordered_map<types::ReferenceRegion, std::vector<types::INode>, types::ReferenceRegionHash,
                                     types::ReferenceRegionEqual>;

RegionMap region_map_of(std::vector<types::TaggedIntervalMeta>&& records, std::size_t expected_regions) {
    RegionMap regions;
    regions.reserve(expected_regions);
    types::ReferenceRegion region;
    for (types::TaggedIntervalMeta& record : records) {
        region.update(record.meta.rname, record.meta.strand);
        auto it = regions.find(region);
        if (it == regions.end()) it = regions.emplace(region, std::vector<types::INode>{}).first;
        it->second.emplace_back(record.first, record.last, std::move(record.meta));
    }
    records.clear();
    records.shrink_to_fit();
    return regions;
}

// Genes with exon rows are represented by their exons; the others by their
// gene and UTR rows, merged.
GeneMap gene_map_of(const RegionMap& regions) {
    GeneMap genes;
    genes.reserve(EXPECTED_GENES);
    for (const auto& [region, nodes] : regions)
        for (const types::INode& node : nodes)
            if (node.metadata.feature == "exon") genes[std::string(strip_gene_id(node.metadata.id))].push_back(node);

    // genes_without_exons
    GeneMap without_exons;
    without_exons.reserve(EXPECTED_GENES);
    for (const auto& [region, nodes] : regions)
        for (const types::INode& node : nodes) {
            const std::string_view name = strip_gene_id(node.metadata.id);
            if (!genes.contains(name)) without_exons[std::string(name)].push_back(node);
        }
    for (auto& [name, nodes] : without_exons) genes.emplace(name, types::sorted_collapsed_interval_set(nodes));
    return genes;
}

std::size_t distinct_names(const std::vector<types::TaggedIntervalMeta>& records) {
    std::unordered_set<std::string_view> names;
    for (const auto& record : records) names.insert(record.meta.rname);
    return names.size();
}

Annotation build(std::vector<types::TaggedIntervalMeta> records, std::size_t expected_regions, bool log_count) {
    const std::size_t record_count = records.size();
    RegionMap regions = region_map_of(std::move(records), expected_regions);
    GeneMap genes = gene_map_of(regions);
    if (log_count) TLOG_INFO("Loaded {} annotation records", record_count);
    FeatureTree trees;
    trees.reserve(regions.size());
    for (auto& [region, nodes] : regions) trees.emplace(region, IntervalTree(std::move(nodes)));
    return Annotation(std::move(trees), std::move(genes));
}

}  // namespace

Annotation build_annotation(std::vector<types::TaggedIntervalMeta> records) {
    return build(std::move(records), detail::CACHE_REGIONS, false);
}

Outcome<Annotation> load_annotation(const std::filesystem::path& path, std::int32_t min_support_level,
                                    bool allow_lnc_rna) {
    const std::string name = util::display_path(path);
    TLOG_DEBUG("Loading from {}", name);
    if (name.ends_with("bin") || name.ends_with("bin.xz") || name.ends_with("bin.gz"))
        return load_binary_annotation(path);
    auto parsed = parse_intervals(min_support_level, allow_lnc_rna, path);
    if (!parsed) return parsed.error();
    const std::size_t regions = distinct_names(parsed.value());
    return build(std::move(parsed).value(), regions, true);
}

}  // namespace tessaly::annotation
