// Building the in-memory annotation from records: one array of nodes that
// becomes the interval trees (a slice per reference and strand), and the gene
// map of merged ranges.

#include <algorithm>
#include <limits>
#include <memory>
#include <memory_resource>
#include <span>

#include <tbb/task_group.h>

#include "annotation/huge_pages.hpp"
#include "annotation/load.hpp"
#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"

namespace tessaly::annotation {
namespace {
constexpr std::string_view LOG_TARGET = "tessaly::annotation";

// Room for the map of a typical annotation.
constexpr std::size_t EXPECTED_REGIONS = 4096;
// Records whose room is mapped at a time (tens of megabytes: enough pages to
// keep the pool busy).
constexpr std::size_t ROOM_MAPPED_AHEAD = 262144;

using types::INode;

// Gene names numbered in the order they are first seen.
class GeneNumbers {
public:
    std::uint32_t number(std::string_view name) {
        const auto [it, added] = numbers_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
        if (added) names_.push_back(name);
        return it->second;
    }
    [[nodiscard]] const std::vector<std::string_view>& names() const { return names_; }

private:
    std::unordered_map<std::string_view, std::uint32_t> numbers_;
    std::vector<std::string_view> names_;
};

// Memory handed out from one block reserved at its final size: the lists of
// all genes, filled once, on few and large (huge) pages. Should the block be
// too small, further memory comes from the heap.
class BlockResource : public std::pmr::monotonic_buffer_resource {
public:
    explicit BlockResource(std::size_t bytes) : BlockResource(std::make_unique_for_overwrite<std::byte[]>(bytes), bytes) {}

private:
    BlockResource(std::unique_ptr<std::byte[]> block, std::size_t bytes)
        : std::pmr::monotonic_buffer_resource(block.get(), bytes), block_(std::move(block)) {
        detail::advise_huge_pages(block_.get(), bytes);
        detail::populate_in_parallel(block_.get(), bytes);
    }
    std::unique_ptr<std::byte[]> block_;
};

// The trees in the order that walks their nodes in `types::inode_cmp` order:
// by reference name and strand.
std::vector<const IntervalTree*> trees_in_order(const std::vector<IntervalTree>& trees,
                                                const std::vector<types::ReferenceRegion>& regions) {
    std::vector<std::size_t> order(trees.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&regions](std::size_t a, std::size_t b) {
        if (const int c = regions[a].rname.compare(regions[b].rname); c != 0) return c < 0;
        return regions[a].strand < regions[b].strand;
    });
    std::vector<const IntervalTree*> ordered;
    ordered.reserve(order.size());
    for (std::size_t i : order) ordered.push_back(&trees[i]);
    return ordered;
}

// The gene of every node of the build, by gene name, in the order the nodes
// were added.
struct GeneNumbering {
    static constexpr std::uint32_t EXON_BIT = std::uint32_t{1} << 31;
    GeneNumbers numbers;
    std::vector<std::uint32_t> gene_of;   // a node's gene number, EXON_BIT set for exons
    std::vector<std::uint8_t> has_exons;  // per gene number
};

// Numbers the genes of the nodes in the order given. Records of a gene come
// together in annotation files, so a name is looked up only when the id
// changes; the names borrow from the nodes' ids.
GeneNumbering number_genes(std::span<const INode> nodes) {
    GeneNumbering numbering;
    numbering.gene_of.reserve(nodes.size());
    std::string_view last_id;
    std::uint32_t gene = 0;
    for (const INode& node : nodes) {
        if (numbering.gene_of.empty() || node.metadata.id != last_id) {
            last_id = node.metadata.id;
            gene = numbering.numbers.number(strip_gene_id(last_id));
            if (gene == numbering.has_exons.size()) numbering.has_exons.push_back(0);
        }
        const bool exon = node.metadata.feature == "exon";
        numbering.has_exons[gene] |= static_cast<std::uint8_t>(exon);
        numbering.gene_of.push_back(exon ? gene | GeneNumbering::EXON_BIT : gene);
    }
    return numbering;
}

// One merged range of a gene: the node that opened it and its last position so far.
struct Run {
    std::uint32_t gene;
    std::int32_t last;
    const INode* opener;
};

// The merged ranges of the nodes of one tree that represent their genes, in
// walking order. A range never spans two references or strands, so every
// tree is merged on its own. `open` has an entry for every gene, all NO_RUN;
// it is handed back so.
std::vector<Run> merged_runs(const IntervalTree& tree, const GeneNumbering& numbering, std::vector<std::uint32_t>& open) {
    constexpr std::uint32_t NO_RUN = std::numeric_limits<std::uint32_t>::max();
    std::vector<Run> runs;
    tree.for_each_node([&](std::uint32_t index, const INode& node) {
        const std::uint32_t gene = numbering.gene_of[index] & ~GeneNumbering::EXON_BIT;
        const bool exon = (numbering.gene_of[index] & GeneNumbering::EXON_BIT) != 0;
        // Genes with exon rows are represented by their exons only.
        if (!exon && numbering.has_exons[gene] != 0) return;
        std::uint32_t& current = open[gene];
        if (current != NO_RUN && types::joins_run(runs[current].opener->metadata, runs[current].last, node)) {
            runs[current].last = std::max(runs[current].last, node.last);
        } else {
            current = static_cast<std::uint32_t>(runs.size());
            runs.push_back({gene, node.last, &node});
        }
    });
    for (const Run& run : runs) open[run.gene] = NO_RUN;
    return runs;
}

// The merged ranges of every gene name: genes with exon rows are represented
// by their exons, the others (genes_without_exons) by their gene and UTR rows.
// Walking the sorted trees hands each gene its nodes already in order, so
// merging needs no sort. The lists are allocated from `memory`, made here.
GeneMap collapsed_gene_map(const std::vector<IntervalTree>& trees, const std::vector<types::ReferenceRegion>& regions,
                           const GeneNumbering& numbering, std::shared_ptr<std::pmr::memory_resource>& memory) {
    const auto ordered = trees_in_order(trees, regions);
    const std::size_t gene_count = numbering.numbers.names().size();
    std::vector<std::vector<Run>> runs_of_tree(ordered.size());
    parallel::for_each_index(ordered.size(), [&](std::size_t t) {
        std::vector<std::uint32_t> open(gene_count, std::numeric_limits<std::uint32_t>::max());
        runs_of_tree[t] = merged_runs(*ordered[t], numbering, open);
    });
    // Counting the runs first gives every list its one allocation at its final
    // size: no regrowth, no memory touched twice.
    std::vector<std::size_t> count(gene_count, 0);
    for (const auto& runs : runs_of_tree)
        for (const Run& run : runs) ++count[run.gene];
    std::size_t total = 0;
    for (std::size_t n : count) total += n;
    memory = std::make_shared<BlockResource>(total * sizeof(INode));
    std::vector<GeneNodes> lists;
    lists.reserve(gene_count);
    for (std::size_t n : count) lists.emplace_back(memory.get()).reserve(n);
    for (const auto& runs : runs_of_tree)
        for (const Run& run : runs) lists[run.gene].emplace_back(run.opener->first, run.last, run.opener->metadata);
    GeneMap genes;
    genes.reserve(gene_count);
    for (std::size_t gene = 0; gene < gene_count; ++gene)
        genes.emplace(std::string(numbering.numbers.names()[gene]), std::move(lists[gene]));
    return genes;
}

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

void AnnotationBuilder::map_room(std::size_t records) {
    if (count_ + records <= mapped_) return;
    const std::vector<INode>& nodes = regions_->nodes;
    // Room is mapped in steps of at least ROOM_MAPPED_AHEAD records, within the reserved room.
    const std::size_t room = std::min(nodes.capacity() - nodes.size(), std::max(records, ROOM_MAPPED_AHEAD));
    populate_in_parallel(nodes.data() + nodes.size(), room * sizeof(INode));
    mapped_ = count_ + std::max(room, records);
}

void AnnotationBuilder::number_region(const types::IntervalMeta& meta) {
    Regions& r = *regions_;
    // Records come grouped by reference: most need no lookup at all.
    if (count_ == 0 || r.region.strand != meta.strand || r.region.rname != meta.rname) {
        r.region.update(meta.rname, meta.strand);
        const auto [it, added] = r.numbers.try_emplace(r.region, static_cast<std::uint32_t>(r.by_number.size()));
        if (added) r.by_number.push_back(r.region);
        current_ = it->second;
    }
    r.region_of.push_back(current_);
    ++count_;
}

void AnnotationBuilder::add(types::TaggedIntervalMeta&& record) {
    map_room(1);
    regions_->nodes.emplace_back(record.first, record.last, std::move(record.meta));
    number_region(regions_->nodes.back().metadata);
}

std::span<INode> AnnotationBuilder::add_room(std::size_t count) {
    map_room(count);
    std::vector<INode>& nodes = regions_->nodes;
    nodes.resize(count_ + count);
    return {nodes.data() + count_, count};
}

void AnnotationBuilder::commit_room() {
    const std::vector<INode>& nodes = regions_->nodes;
    while (count_ < nodes.size()) number_region(nodes[count_].metadata);
}

Annotation AnnotationBuilder::finish(bool log_count) && {
    Regions& r = *regions_;
    // The genes are numbered while the pool builds the trees: both only read
    // the nodes, which keep their place when the trees take them over.
    GeneNumbering numbering;
    std::vector<IntervalTree> trees;
    parallel::run([&] {
        tbb::task_group numbering_genes;
        numbering_genes.run([&numbering, nodes = std::span<const INode>(r.nodes)] { numbering = number_genes(nodes); });
        try {
            trees = IntervalTree::build_regions(std::move(r.nodes), r.region_of, r.by_number.size());
        } catch (...) {
            numbering_genes.wait();
            throw;
        }
        numbering_genes.wait();
    });
    std::shared_ptr<std::pmr::memory_resource> gene_memory;
    GeneMap genes = collapsed_gene_map(trees, r.by_number, numbering, gene_memory);
    if (log_count) TLOG_INFO("Loaded {} annotation records", count_);

    FeatureTree feature_tree;
    feature_tree.reserve(trees.size());
    for (std::size_t i = 0; i < trees.size(); ++i) feature_tree.emplace(std::move(r.by_number[i]), std::move(trees[i]));
    regions_.reset();
    return Annotation(std::move(feature_tree), std::move(genes), std::move(gene_memory));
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
