// Building the in-memory annotation from records: one array of nodes that
// becomes the interval trees (a slice per reference and strand), and the gene
// map of merged ranges.

#include <algorithm>

#include "annotation/huge_pages.hpp"
#include "annotation/load.hpp"
#include "logging/logger.hpp"

namespace tessaly::annotation {
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::annotation";

// Room for the maps of a typical annotation.
constexpr std::size_t EXPECTED_REGIONS = 4096;
constexpr std::size_t EXPECTED_GENES = 8192;

using types::INode;
using NodeRefs = std::unordered_map<std::string_view, std::vector<const INode*>>;

}  // namespace

namespace detail {

struct AnnotationBuilder::Regions {
    std::unordered_map<types::ReferenceRegion, std::uint32_t, types::ReferenceRegionHash, types::ReferenceRegionEqual>
        numbers;
    std::vector<types::ReferenceRegion> by_number;
    types::ReferenceRegion region;  // reused for every record
    std::vector<INode> nodes;       // in record order
    std::vector<std::uint32_t> region_of;  // region number of each node
};

AnnotationBuilder::AnnotationBuilder() : regions_(std::make_unique<Regions>()) {
    regions_->numbers.reserve(EXPECTED_REGIONS);
}
AnnotationBuilder::~AnnotationBuilder() = default;

void AnnotationBuilder::reserve(std::size_t records) {
    regions_->nodes.reserve(records);
    regions_->region_of.reserve(records);
    advise_huge_pages(regions_->nodes);
    advise_huge_pages(regions_->region_of);
}

void AnnotationBuilder::add(types::TaggedIntervalMeta&& record) {
    Regions& r = *regions_;
    // Records come grouped by reference: most need no lookup at all.
    if (count_ == 0 || r.region.strand != record.meta.strand || r.region.rname != record.meta.rname) {
        r.region.update(record.meta.rname, record.meta.strand);
        const auto [it, added] = r.numbers.try_emplace(r.region, static_cast<std::uint32_t>(r.by_number.size()));
        if (added) r.by_number.push_back(r.region);
        current_ = it->second;
    }
    r.nodes.emplace_back(record.first, record.last, std::move(record.meta));
    r.region_of.push_back(current_);
    ++count_;
}

Annotation AnnotationBuilder::finish(bool log_count) && {
    Regions& r = *regions_;
    // Genes with exon rows are represented by their exons; the others by their
    // gene and UTR rows. Lists hold references until they are collapsed.
    NodeRefs exons;
    exons.reserve(EXPECTED_GENES);
    for (const INode& node : r.nodes)
        if (node.metadata.feature == "exon") exons[strip_gene_id(node.metadata.id)].push_back(&node);
    NodeRefs without_exons;  // genes_without_exons
    without_exons.reserve(EXPECTED_GENES);
    for (const INode& node : r.nodes) {
        const std::string_view name = strip_gene_id(node.metadata.id);
        if (!exons.contains(name)) without_exons[name].push_back(&node);
    }
    GeneMap genes;
    genes.reserve(exons.size() + without_exons.size());
    for (NodeRefs* refs : {&exons, &without_exons})
        for (auto& [name, nodes] : *refs) genes.emplace(std::string(name), types::sorted_collapsed_interval_set(nodes));
    exons = {};
    without_exons = {};
    if (log_count) TLOG_INFO("Loaded {} annotation records", count_);

    auto trees = IntervalTree::build_regions(std::move(r.nodes), r.region_of, r.by_number.size());
    FeatureTree feature_tree;
    feature_tree.reserve(trees.size());
    for (std::size_t i = 0; i < trees.size(); ++i) feature_tree.emplace(std::move(r.by_number[i]), std::move(trees[i]));
    regions_.reset();
    return Annotation(std::move(feature_tree), std::move(genes));
}

}  // namespace detail

Annotation build_annotation(std::vector<types::TaggedIntervalMeta> records) {
    detail::AnnotationBuilder builder;
    builder.reserve(records.size());
    for (auto& record : records) builder.add(std::move(record));
    records = {};
    return std::move(builder).finish(false);
}

}  // namespace tessaly::annotation
