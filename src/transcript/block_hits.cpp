#include "transcript/block_hits.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "transcript/gene_label.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {

namespace {

constexpr std::string_view NOVEL_EXON_IN_GENE = "novelexon_within_gene";

bool by_node_order(const Hit& a, const Hit& b) { return types::inode_cmp(*a.node, *b.node) < 0; }

// Positions the block shares with a hit, counting the block's exclusive end
// as its last position; 0 on another reference or strand.
std::int64_t overlap_with_block(const types::INode& hit, const types::Interval& block) {
    if (hit.metadata.rname != block.rname || hit.metadata.strand != block.strand) return 0;
    const std::int64_t shared =
        std::min<std::int64_t>(block_end(block), hit.last) + 1 - std::max<std::int64_t>(block_start(block), hit.first);
    return std::max<std::int64_t>(0, shared);
}

// The hit of largest overlap; among equal ones the later. Precondition: hits not empty.
const types::INode& largest_overlap(const HitList& hits, const types::Interval& block) {
    const types::INode* chosen = hits.front().node;
    std::int64_t best = overlap_with_block(*chosen, block);
    for (const Hit& hit : hits) {
        const std::int64_t overlap = overlap_with_block(*hit.node, block);
        if (overlap >= best) {
            best = overlap;
            chosen = hit.node;
        }
    }
    return *chosen;
}

// The block's reference index; looked up by name only for a block made
// without one (a record's blocks carry the index their name resolved to).
std::int32_t reference_index(const NameToTid& name_to_tid, const types::Interval& block) {
    if (block.tid >= 0) return block.tid;
    const auto it = name_to_tid.find(block.rname.view());
    return it == name_to_tid.end() ? -1 : it->second;
}

// The label of novel exon `number`, shared with the blocks of the same
// segment that this thread labelled lately: the reads of a batch lie close
// together, and each segment's label would otherwise be made anew for each.
const util::SharedText& novel_exon_shared_label(std::uint64_t number) {
    constexpr std::size_t RECENT = 1024;  // a power of two
    struct Recent {
        std::uint64_t number = 0;
        util::SharedText label;  // empty until first given
    };
    thread_local std::vector<Recent> recent(RECENT);
    Recent& entry = recent[number & (RECENT - 1)];
    if (entry.label.empty() || entry.number != number) entry = {number, util::SharedText(novel_exon_label(number))};
    return entry.label;
}

// Adds the synthetic hit where a stable sort by node order would put it.
void insert_in_node_order(HitList& hits, const Hit& hit) {
    if (std::is_sorted(hits.begin(), hits.end(), by_node_order)) {
        hits.insert(std::upper_bound(hits.begin(), hits.end(), hit, by_node_order), hit);
    } else {
        hits.push_back(hit);
        std::stable_sort(hits.begin(), hits.end(), by_node_order);
    }
}

void record_unannotated_block(const types::Interval& block, const BlockContext& context, HitList& hits,
                              std::vector<types::INode>& synthetic) {
    const unannotated::AlignedSegment key{reference_index(context.name_to_tid, block), block.strand,
                                          static_cast<std::uint32_t>(block.pos), static_cast<std::uint32_t>(block.end)};
    const std::uint64_t segment_id = context.segments.insert(key, context.read_name);

    // A block without reference length would give its synthetic hit no
    // Jaccard index (0 / 0); it is recorded but keeps the label its real
    // hits give it.
    if (block_start(block) == block_end(block)) return;

    // Millions of blocks get such a hit: its texts are this thread's own
    // copies, so that making and dropping one shares no counter with other
    // threads (the annotation's texts are read by all of them).
    thread_local const util::SharedText novel_exon(NOVEL_EXON_LABEL);
    thread_local const util::SharedText novel_exon_in_gene(NOVEL_EXON_IN_GENE);
    thread_local util::RecentText gene_ids;
    types::INode node = types::INode::from_interval(block, hits.empty() ? novel_exon : novel_exon_in_gene);
    if (hits.empty())
        node.metadata.id = novel_exon_shared_label(segment_id);
    else
        node.metadata.id = gene_ids.get(largest_overlap(hits, block).metadata.id);
    if (synthetic.size() == synthetic.capacity()) util::stop("No room left for a synthetic novel-exon hit");
    synthetic.push_back(std::move(node));
    insert_in_node_order(hits, Hit::of(synthetic.back()));
}

}  // namespace

const annotation::IntervalTree* RegionTreeLookup::tree_of(const types::Interval& block) {
    if (!known_ || block.strand != strand_ || block.rname != rname_) {
        rname_ = block.rname;
        strand_ = block.strand;
        tree_ = annotation_->region_tree(types::ReferenceRegionView{rname_, strand_});
        known_ = true;
    }
    return tree_;
}

void collect_block_hits(const types::Interval& block, const annotation::IntervalTree* tree, const BlockContext& context,
                        HitList& hits, std::vector<types::INode>& synthetic) {
    hits.clear();
    if (tree != nullptr) {
        tree->visit_hits(block_start(block), std::int64_t{block_end(block)} - 1,
                         [&hits](const Hit& hit) { hits.push_back(hit); });
    }
    if (!context.novel_exon_discovery) return;
    const bool hits_exon =
        std::any_of(hits.begin(), hits.end(), [](const Hit& hit) { return hit.kind == types::FeatureKind::Exon; });
    if (!hits_exon) record_unannotated_block(block, context, hits, synthetic);
}

}  // namespace tessaly::transcript
