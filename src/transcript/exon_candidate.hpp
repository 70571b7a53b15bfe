#pragma once
// Scoring of annotation hits against one aligned block, and the block's top
// candidates. A block's hits carry their range and feature kind and point at
// nodes that outlive the transcript's annotation: nodes of the annotation's
// trees, or synthetic novel-exon nodes owned by the caller. Scoring reads only
// the hits; candidates point at the same nodes, for their ids.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "annotation/interval_tree.hpp"
#include "types/annotation_records.hpp"

namespace tessaly::transcript {

// One annotation hit of a block.
using Hit = annotation::TreeHit;
// The hits of one block, in the annotation's order (or sorted by
// `types::inode_cmp` once a synthetic hit was added).
using HitList = std::vector<Hit>;

// Interval Jaccard index of a hit's closed range and a block S..E (exclusive
// E), in 32-bit arithmetic with no +1/-1 correction: the system's own score.
struct OverlapScore {
    float jaccard = 0;
    std::int32_t isz = 0;  // min(last, E) - max(first, S); negative when apart
    std::int32_t usz = 0;  // max(last, E) - min(first, S)
};

// Inline: it runs for every hit of every block.
[[nodiscard]] inline OverlapScore score_hit(const Hit& hit, std::int32_t start, std::int32_t end) {
    // Widened so that extreme coordinates wrap like 32-bit arithmetic instead
    // of overflowing.
    const std::int64_t first = hit.first;
    const std::int64_t last = hit.last;
    const auto isz =
        static_cast<std::int32_t>(std::min<std::int64_t>(last, end) - std::max<std::int64_t>(first, start));
    const auto usz =
        static_cast<std::int32_t>(std::max<std::int64_t>(last, end) - std::min<std::int64_t>(first, start));
    return {static_cast<float>(isz) / static_cast<float>(usz), isz, usz};
}

// Stops the job: a zero-length block scored against a one-position hit at
// that very position has no Jaccard index (0 / 0).
[[noreturn]] void stop_not_comparable();

// Candidate order: jaccard, then isz, then usz, all descending.
[[nodiscard]] bool ranks_before(const OverlapScore& a, const OverlapScore& b);

// One scored non-"gene" hit of one block.
struct ExonCandidate {
    float jaccard = 0;
    std::int32_t isz = 0;
    std::int32_t usz = 0;
    const types::INode* node = nullptr;  // borrowed from the block's hit list
    std::string_view id;                 // the node's id
};

// The block's top candidates, written into `out` (cleared first): every hit
// but "gene" features, in candidate order (ties by ascending coordinate key,
// then hit order), cut before the first candidate whose jaccard is below
// 0.0 times the best one. Stops (`stop_not_comparable`) on a score that is
// not a number.
void top_exon_candidates(std::int32_t start, std::int32_t end, std::span<const Hit> hits,
                         std::vector<ExonCandidate>& out);

// rname, '+'/'-', ":", first, "-", last, "|", id, "(", feature, ")"
void append_hit_description(std::string& out, const types::INode& node);

// Every candidate of every block as its hit description, ":Jacc", jaccard,
// ":isz", isz, ":usz", usz; all joined by ",".
[[nodiscard]] std::string format_candidates(std::span<const std::vector<ExonCandidate>> blocks);

// Blocks joined by "|", each block's candidates joined by ",", one candidate
// as "Jaccard ", jaccard, ", isz ", isz, ", usz ", usz, ", ivl " and its hit
// description.
[[nodiscard]] std::string candidates_text(std::span<const std::vector<ExonCandidate>> blocks);

}  // namespace tessaly::transcript
