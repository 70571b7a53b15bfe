#include "unannotated/novel_exon_nodes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "parallel/huge_pages.hpp"
#include "util/debug_form.hpp"
#include "util/stop.hpp"

namespace tessaly::unannotated {

namespace {

constexpr std::uint32_t FIRST_UNSUPPORTED_POSITION = std::uint32_t{1} << 31;

// Of the "gene" features of `tree` over the segment, the one that overlaps
// it most, the segment counted one base past its end; of equal overlaps the
// later in the tree's order. nullptr when there is none. The tree is walked
// in place: a segment inside a gene of many transcripts has many hits, of
// which only the genes count.
const types::INode* choose_gene(const annotation::IntervalTree* tree, std::uint32_t start, std::uint32_t stop) {
    const types::INode* chosen = nullptr;
    if (tree == nullptr) return chosen;
    std::int64_t best = 0;
    tree->visit_hits(start, std::int64_t{stop} - 1, [&](const annotation::TreeHit& hit) {
        if (hit.kind != types::FeatureKind::Gene) return;
        const std::int64_t overlap =
            std::max<std::int64_t>(0, std::min<std::int64_t>(std::int64_t{stop} + 1, std::int64_t{hit.last} + 1) -
                                          std::max<std::int64_t>(start, hit.first));
        if (chosen == nullptr || overlap >= best) {
            chosen = hit.node;
            best = overlap;
        }
    });
    return chosen;
}

void stop_if_unsupported(const std::string& name, const AlignedSegment& segment) {
    if (segment.start < FIRST_UNSUPPORTED_POSITION && segment.stop < FIRST_UNSUPPORTED_POSITION) return;
    util::stop(
        fmt::format("Novel exon clustering cannot place the unannotated segment {}{}:{}-{}: positions of "
                    "2^31 ({}) and beyond are not supported",
                    name, segment.strand ? '+' : '-', segment.start, segment.stop, FIRST_UNSUPPORTED_POSITION));
}

ivlclust::ClusterINode make_node(const util::SharedText& rname, const AlignedSegment& segment,
                                 const types::INode* gene) {
    static const util::SharedText NO_GENE("N/A");
    static const util::SharedText WITHIN_GENE("novelexon_within_gene");
    static const util::SharedText OUTSIDE_GENES("novelexon");
    static const types::GeneTypeValue UNANNOTATED = types::GeneTypeValue::known(tags::GeneType::unannotated_segment);
    types::IntervalMeta meta;
    meta.rname = rname;
    meta.id = gene != nullptr ? gene->metadata.id : NO_GENE;
    meta.feature = gene != nullptr ? WITHIN_GENE : OUTSIDE_GENES;
    meta.strand = segment.strand;
    meta.gene_type = UNANNOTATED;
    // Positions below 2^31 (checked by the caller), so the signed forms hold them.
    const auto first = static_cast<std::int32_t>(segment.start);
    const auto last = static_cast<std::int32_t>(static_cast<std::int64_t>(segment.stop) - 1);
    return ivlclust::ClusterINode{types::INode(first, last, std::move(meta)), -1};
}

}  // namespace

void stop_on_repeated_names(const std::vector<std::string>& names) {
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [entry, added] = index.try_emplace(names[i], i);
        if (!added) {
            util::stop(
                fmt::format("Reference name {} appears twice in the header (references {} and {}); novel "
                            "exon clustering needs every reference name once",
                            util::debug_string(names[i]), entry->second, i));
        }
    }
}

const std::string& reference_name(const std::vector<std::string>& names, const AlignedSegment& segment) {
    if (segment.tid < 0 || static_cast<std::size_t>(segment.tid) >= names.size()) {
        util::stop(fmt::format("Unannotated segment {} names no reference of the header ({} references)",
                               segment.format(), names.size()));
    }
    return names[static_cast<std::size_t>(segment.tid)];
}

RegionNodes novel_exon_nodes(AlignedSegmentMultiSet& set, const std::vector<std::string>& names,
                             const annotation::Annotation& annotation) {
    if (!set.sorted_segments) set.sort_segments();
    RegionNodes result;
    result.nodes.reserve(set.sorted_segments->size());
    parallel::advise_huge_pages(result.nodes);
    // Segments come by reference and strand: one name text, one region and
    // one tree serve a whole run of them.
    std::vector<std::pair<types::ReferenceRegion, std::size_t>> starts;  // each region and its first node
    const annotation::IntervalTree* tree = nullptr;
    std::int32_t current_tid = -1;
    util::SharedText rname;
    for (const std::uint64_t id : *set.sorted_segments) {
        const AlignedSegment& segment = set.rev_id_lut[id];
        const std::string& name = reference_name(names, segment);
        stop_if_unsupported(name, segment);
        if (starts.empty() || segment.tid != current_tid || segment.strand != starts.back().first.strand) {
            if (segment.tid != current_tid) rname = util::SharedText(name);
            current_tid = segment.tid;
            starts.emplace_back(types::ReferenceRegion{name, segment.strand}, result.nodes.size());
            tree = annotation.region_tree(types::ReferenceRegionView{name, segment.strand});
        }
        result.nodes.push_back(make_node(rname, segment, choose_gene(tree, segment.start, segment.stop)));
    }

    // Segments of one region in segment order (start, then stop) are
    // already in node order: every node has the same name and strand, its
    // `first` is its segment's start and its `last` its stop - 1, and no two
    // segments share both.
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1].second : result.nodes.size();
        result.regions.emplace(
            std::move(starts[i].first),
            std::span<ivlclust::ClusterINode>(result.nodes.data() + starts[i].second, end - starts[i].second));
    }
    return result;
}

void assign_cluster_ids(AlignedSegmentMultiSet& set, std::span<const ivlclust::ClusterINode> nodes) {
    const std::vector<std::uint64_t>& order = *set.sorted_segments;
    for (std::size_t i = 0; i < nodes.size(); ++i) set.cluster_ids[order[i]] = nodes[i].cluster_id;
}

}  // namespace tessaly::unannotated
