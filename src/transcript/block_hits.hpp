#pragma once
// The per-block work of the annotation step: a block's annotation hits and,
// with novel exon discovery, the record of a block that hits no exon in the
// run's shared segment set, with a synthetic novel-exon hit that names the
// segment (or the gene the block lies in).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "annotation/annotation.hpp"
#include "transcript/exon_candidate.hpp"
#include "types/interval.hpp"
#include "unannotated/aligned_segment_multiset.hpp"
#include "util/shared_text.hpp"

namespace tessaly::transcript {

// Reference name to reference index, from the first input's header.
using NameToTid = std::unordered_map<std::string, std::int32_t, annotation::TextHash, std::equal_to<>>;

// A block's first and exclusive last position cut to 32 bits, as the
// annotation step uses them.
[[nodiscard]] inline std::int32_t block_start(const types::Interval& block) {
    return static_cast<std::int32_t>(block.pos);
}
[[nodiscard]] inline std::int32_t block_end(const types::Interval& block) {
    return static_cast<std::int32_t>(block.end);
}

// What the per-block work reads besides the block.
struct BlockContext {
    const annotation::Annotation& annotation;
    bool novel_exon_discovery;
    unannotated::BatchSegments& segments;
    const NameToTid& name_to_tid;
    std::string_view read_name;
};

// The annotation tree of a block's reference and strand. The blocks of one
// read mostly share both, so the tree found for the previous block is tried
// before the annotation's map, which would hash the name again. `reset`
// (required before the first lookup) names the annotation and forgets the
// remembered tree; the name's buffer stays for reuse.
class RegionTreeLookup {
public:
    void reset(const annotation::Annotation& annotation) {
        annotation_ = &annotation;
        known_ = false;
    }

    // nullptr when the annotation has no tree for the block's region.
    [[nodiscard]] const annotation::IntervalTree* tree_of(const types::Interval& block);

private:
    const annotation::Annotation* annotation_ = nullptr;
    util::SharedText rname_;
    bool strand_ = true;
    bool known_ = false;
    const annotation::IntervalTree* tree_ = nullptr;
};

// Fills `hits` (cleared first) with the nodes of `tree` (the block's
// region's, may be null) that share a position with the block, in
// the annotation's order. With novel
// exon discovery and no "exon" hit, also records the block in the segment
// set and adds a synthetic hit, kept in `synthetic`, which must have room
// for it without reallocating (its earlier nodes stay where they are).
void collect_block_hits(const types::Interval& block, const annotation::IntervalTree* tree, const BlockContext& context,
                        HitList& hits, std::vector<types::INode>& synthetic);

}  // namespace tessaly::transcript
