// Building the in-memory annotation from records: per-region lists that
// become interval trees, and the gene map of merged ranges.

#include <algorithm>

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
    std::unordered_map<types::ReferenceRegion, std::vector<INode>, types::ReferenceRegionHash,
                       types::ReferenceRegionEqual>
        lists;
    types::ReferenceRegion region;  // reused for every record
};

AnnotationBuilder::AnnotationBuilder() : regions_(std::make_unique<Regions>()) {
    regions_->lists.reserve(EXPECTED_REGIONS);
}
AnnotationBuilder::~AnnotationBuilder() = default;

void AnnotationBuilder::add(types::TaggedIntervalMeta&& record) {
    types::ReferenceRegion& region = regions_->region;
    // Records come grouped by reference: most need no lookup at all.
    if (current_ == nullptr || region.strand != record.meta.strand || region.rname != record.meta.rname) {
        region.update(record.meta.rname, record.meta.strand);
        current_ = &regions_->lists[region];
    }
    current_->emplace_back(record.first, record.last, std::move(record.meta));
    ++count_;
}

Annotation AnnotationBuilder::finish(bool log_count) && {
    auto& lists = regions_->lists;
    // Genes with exon rows are represented by their exons; the others by their
    // gene and UTR rows. Lists hold references until they are collapsed.
    NodeRefs exons;
    exons.reserve(EXPECTED_GENES);
    for (const auto& [region, nodes] : lists)
        for (const INode& node : nodes)
            if (node.metadata.feature == "exon") exons[strip_gene_id(node.metadata.id)].push_back(&node);
    NodeRefs without_exons;  // genes_without_exons
    without_exons.reserve(EXPECTED_GENES);
    for (const auto& [region, nodes] : lists)
        for (const INode& node : nodes) {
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

    FeatureTree trees;
    trees.reserve(lists.size());
    for (auto& [region, nodes] : lists) trees.emplace(region, IntervalTree(std::move(nodes)));
    regions_.reset();
    current_ = nullptr;
    return Annotation(std::move(trees), std::move(genes));
}

}  // namespace detail

Annotation build_annotation(std::vector<types::TaggedIntervalMeta> records) {
    detail::AnnotationBuilder builder;
    for (auto& record : records) builder.add(std::move(record));
    records = {};
    return std::move(builder).finish(false);
}

}  // namespace tessaly::annotation
