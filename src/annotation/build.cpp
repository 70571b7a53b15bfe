// Building the in-memory annotation from records: one array of nodes that
// becomes the interval trees (a slice per reference and strand), and the gene
// map of merged ranges.

#include <algorithm>
#include <limits>
#include <memory>
#include <memory_resource>
#include <span>

#include "annotation/block_resource.hpp"
#include "annotation/load.hpp"
#include "logging/logger.hpp"
#include "parallel/global_pool.hpp"
#include "parallel/huge_pages.hpp"
#include "parallel/run_beside.hpp"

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

// The genes of one slice of the nodes, numbered on their own.
struct SliceGenes {
    GeneNumbers numbers;
    std::vector<std::uint8_t> has_exons;  // per number of the slice
};

// Numbers the genes of `nodes` in the order given, writing each node's number
// into `gene_of`. Records of a gene come together in annotation files, so a
// name is looked up only when the id changes; the names borrow from the
// nodes' ids.
SliceGenes number_slice(std::span<const INode> nodes, std::span<std::uint32_t> gene_of) {
    SliceGenes genes;
    const types::SharedText* last_id = nullptr;
    std::uint32_t gene = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const types::IntervalMeta& meta = nodes[i].metadata;
        // Neighbouring records mostly share the very copy of their id.
        if (last_id == nullptr || !(meta.id.same_copy(*last_id) || meta.id == *last_id)) {
            last_id = &meta.id;
            gene = genes.numbers.number(strip_gene_id(meta.id));
            if (gene == genes.has_exons.size()) genes.has_exons.push_back(0);
        }
        const bool exon = meta.feature == "exon";
        genes.has_exons[gene] |= static_cast<std::uint8_t>(exon);
        gene_of[i] = exon ? gene | GeneNumbering::EXON_BIT : gene;
    }
    return genes;
}

// Numbers the genes of the nodes in the order their names are first seen.
// Slices of the nodes are numbered on the pool, each on its own; their
// numbers are then joined in slice order, which keeps the order of first sight.
GeneNumbering number_genes(std::span<const INode> nodes) {
    constexpr std::size_t SLICE = 65536;
    const std::size_t slice_count = (nodes.size() + SLICE - 1) / SLICE;
    const auto slice_of = [&nodes](std::size_t slice) {
        return std::pair{slice * SLICE, std::min(nodes.size(), (slice + 1) * SLICE)};
    };
    GeneNumbering numbering;
    numbering.gene_of.reserve(nodes.size());
    parallel::prepare_room(numbering.gene_of);
    numbering.gene_of.resize(nodes.size());
    std::vector<SliceGenes> slices(slice_count);
    parallel::for_each_index(slice_count, [&](std::size_t slice) {
        const auto [begin, end] = slice_of(slice);
        slices[slice] =
            number_slice(nodes.subspan(begin, end - begin), std::span(numbering.gene_of).subspan(begin, end - begin));
    });
    // The slices' numbers in the numbering of all nodes.
    std::vector<std::vector<std::uint32_t>> joined(slice_count);
    for (std::size_t slice = 0; slice < slice_count; ++slice) {
        const SliceGenes& genes = slices[slice];
        for (std::size_t local = 0; local < genes.has_exons.size(); ++local) {
            const std::uint32_t gene = numbering.numbers.number(genes.numbers.names()[local]);
            if (gene == numbering.has_exons.size()) numbering.has_exons.push_back(0);
            numbering.has_exons[gene] |= genes.has_exons[local];
            joined[slice].push_back(gene);
        }
    }
    parallel::for_each_index(slice_count, [&](std::size_t slice) {
        const auto [begin, end] = slice_of(slice);
        for (std::size_t i = begin; i < end; ++i) {
            std::uint32_t& gene = numbering.gene_of[i];
            gene = joined[slice][gene & ~GeneNumbering::EXON_BIT] | (gene & GeneNumbering::EXON_BIT);
        }
    });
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
std::vector<Run> merged_runs(const IntervalTree& tree, const GeneNumbering& numbering,
                             std::vector<std::uint32_t>& open) {
    constexpr std::uint32_t NO_RUN = std::numeric_limits<std::uint32_t>::max();
    std::vector<Run> runs;
    // Room for a run per node at most: mostly only address space.
    runs.reserve(tree.size());
    parallel::advise_huge_pages(runs);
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

// The gene map with an empty list for every gene name, and the list of each
// gene number. The lists take their memory from `memory`.
struct GeneLists {
    GeneMap map;
    std::vector<GeneNodes*> of_gene;
};

GeneLists empty_gene_lists(const GeneNumbering& numbering, detail::BlockResource& memory) {
    const auto& names = numbering.numbers.names();
    GeneLists lists;
    lists.map.reserve(names.size());
    lists.of_gene.reserve(names.size());
    for (const std::string_view name : names)
        lists.of_gene.push_back(&lists.map.try_emplace(std::string(name), &memory).first->second);
    return lists;
}

// Fills the lists with the merged ranges of every gene name: genes with exon
// rows are represented by their exons, the others (genes_without_exons) by
// their gene and UTR rows. Walking the sorted trees hands each gene its
// nodes already in order, so merging needs no sort. Every list is filled at
// its final size, from `memory`: no regrowth, no memory touched twice.
void collapse_gene_lists(const std::vector<IntervalTree>& trees, const std::vector<types::ReferenceRegion>& regions,
                         const GeneNumbering& numbering, GeneLists& lists, detail::BlockResource& memory) {
    const auto ordered = trees_in_order(trees, regions);
    const std::size_t gene_count = lists.of_gene.size();
    std::vector<std::vector<Run>> runs_of_tree(ordered.size());
    parallel::for_each_index(ordered.size(), [&](std::size_t t) {
        std::vector<std::uint32_t> open(gene_count, std::numeric_limits<std::uint32_t>::max());
        runs_of_tree[t] = merged_runs(*ordered[t], numbering, open);
    });
    // The runs by gene, each gene's in walking order (a counting sort), so
    // that the lists can be filled gene by gene on the pool.
    std::vector<std::size_t> start(gene_count + 1, 0);
    for (const auto& runs : runs_of_tree)
        for (const Run& run : runs) ++start[run.gene + 1];
    for (std::size_t gene = 0; gene < gene_count; ++gene) start[gene + 1] += start[gene];
    std::vector<const Run*> by_gene;
    by_gene.reserve(start[gene_count]);
    parallel::prepare_room(by_gene);
    by_gene.resize(start[gene_count]);
    {
        std::vector<std::size_t> next(start.begin(), start.end() - 1);
        for (const auto& runs : runs_of_tree)
            for (const Run& run : runs) by_gene[next[run.gene]++] = &run;
    }
    // Room for the rounding of every list's piece too.
    memory.reserve(by_gene.size() * sizeof(INode) + gene_count * alignof(std::max_align_t));
    parallel::for_each_index(gene_count, [&](std::size_t gene) {
        GeneNodes& list = *lists.of_gene[gene];
        list.reserve(start[gene + 1] - start[gene]);
        for (std::size_t i = start[gene]; i < start[gene + 1]; ++i)
            list.emplace_back(by_gene[i]->opener->first, by_gene[i]->last, by_gene[i]->opener->metadata);
    });
}

}  // namespace

namespace detail {

struct AnnotationBuilder::Regions {
    std::unordered_map<types::ReferenceRegion, std::uint32_t, types::ReferenceRegionHash, types::ReferenceRegionEqual>
        numbers;
    std::vector<types::ReferenceRegion> by_number;
    types::ReferenceRegion region;         // reused for every record
    types::SharedText last_rname;          // the name of the record before, as it held it
    std::vector<INode> nodes;              // in record order
    std::vector<std::uint32_t> region_of;  // region number of each node
};

AnnotationBuilder::AnnotationBuilder() : regions_(std::make_unique<Regions>()) {
    regions_->numbers.reserve(EXPECTED_REGIONS);
}
AnnotationBuilder::~AnnotationBuilder() = default;

void AnnotationBuilder::reserve(std::size_t records) {
    regions_->nodes.reserve(records);
    regions_->region_of.reserve(records);
    parallel::advise_huge_pages(regions_->nodes);
    parallel::advise_huge_pages(regions_->region_of);
}

void AnnotationBuilder::map_room(std::size_t records) {
    const std::vector<INode>& nodes = regions_->nodes;
    if (nodes.size() + records <= mapped_) return;
    // Room is mapped in steps of at least ROOM_MAPPED_AHEAD records, within the reserved room.
    const std::size_t room = std::min(nodes.capacity() - nodes.size(), std::max(records, ROOM_MAPPED_AHEAD));
    parallel::populate_in_parallel(nodes.data() + nodes.size(), room * sizeof(INode));
    mapped_ = nodes.size() + std::max(room, records);
}

void AnnotationBuilder::number_region(const types::IntervalMeta& meta) {
    Regions& r = *regions_;
    // Records come grouped by reference: most need no lookup at all, and
    // most share the very copy of the name of the record before.
    if (count_ == 0 || r.region.strand != meta.strand ||
        !(meta.rname.same_copy(r.last_rname) || r.region.rname == meta.rname.view())) {
        r.region.update(meta.rname, meta.strand);
        const auto [it, added] = r.numbers.try_emplace(r.region, static_cast<std::uint32_t>(r.by_number.size()));
        if (added) r.by_number.push_back(r.region);
        current_ = it->second;
    }
    if (!meta.rname.same_copy(r.last_rname)) r.last_rname = meta.rname;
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
    const std::size_t start = nodes.size();
    nodes.resize(start + count);
    return {nodes.data() + start, count};
}

void AnnotationBuilder::commit_room(std::size_t end) {
    const std::vector<INode>& nodes = regions_->nodes;
    while (count_ < end) number_region(nodes[count_].metadata);
}

Annotation AnnotationBuilder::finish(bool log_count) && {
    Regions& r = *regions_;
    // The genes are numbered, and the gene map made with their (empty)
    // lists, while the pool builds the trees: both only read the nodes, which
    // keep their place when the trees take them over.
    auto gene_memory = std::make_shared<BlockResource>();
    GeneNumbering numbering;
    GeneLists genes;
    std::vector<IntervalTree> trees;
    parallel::run_beside(
        [&, nodes = std::span<const INode>(r.nodes)] {
            numbering = number_genes(nodes);
            genes = empty_gene_lists(numbering, *gene_memory);
        },
        [&] { trees = IntervalTree::build_regions(std::move(r.nodes), r.region_of, r.by_number.size()); });
    collapse_gene_lists(trees, r.by_number, numbering, genes, *gene_memory);
    if (log_count) TLOG_INFO("Loaded {} annotation records", count_);

    FeatureTree feature_tree;
    feature_tree.reserve(trees.size());
    for (std::size_t i = 0; i < trees.size(); ++i) feature_tree.emplace(std::move(r.by_number[i]), std::move(trees[i]));
    regions_.reset();
    return Annotation(std::move(feature_tree), std::move(genes.map), std::move(gene_memory));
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
