/*
 * Builds a transcript's breakpoint pairs: each pair of consecutive blocks whose gene label,
 * reference or strand differ gives one pair, with its source side from the earlier block and its
 * sink side from the later one. breakpoints first marks the junction sides and sizes the output,
 * then looks up annotation features only for those sides. fill_breakpoints then sums aligned
 * lengths per label and per reference run to weigh the sides, classifies each pair, and slices the
 * per-block mapping qualities and identities around the junction. Lengths are summed as wrapping
 * 32-bit values, and missing data stops the run.
 */
#include "transcript/breakpoints.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <span>
#include <string_view>

#include "logging/logger.hpp"
#include "transcript/block_order.hpp"
#include "transcript/gene_label.hpp"
#include "util/debug_form.hpp"
#include "util/number_format.hpp"
#include "util/shared_list.hpp"
#include "util/shared_text.hpp"
#include "util/stop.hpp"

namespace tessaly::transcript {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::transcript";

using types::AlignmentClass;
using types::Breakpoint;
using types::BreakpointPair;
using types::Interval;
namespace flag = types::breakpoint_flag;

// Lengths and sums are 32-bit values taken from the low bits, wrapping.
std::int32_t wrap32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }
// Adds through unsigned so that overflow wraps instead of being undefined: add32(INT32_MAX, 1)
// gives INT32_MIN.
std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// A label counts as unannotated when it equals NO_GENE_LABEL exactly or starts with the novel-exon
// prefix.
bool is_unannotated_label(std::string_view label) {
    return label == NO_GENE_LABEL || label.starts_with(NOVEL_EXON_LABEL);
}

// The flag is the junction mask (bits 1, 2, 4) plus the feature bits (8 or 16), so the sum equals
// their bitwise or. For example, a junction where gene and strand differ (1 + 4) with the side
// near an exon (8) gives 13.
Breakpoint make_side(const Interval& block, bool source, std::uint64_t transcript_id, std::int8_t mask,
                     std::int8_t features) {
    // The source side is the block's downstream end, the sink side its
    // upstream end, in the direction of the strand.
    const std::int64_t pos = source == block.strand ? block.end : block.pos;
    return Breakpoint{.rname = block.rname,
                      .gid = block.gid,
                      .pos = pos,
                      .transcript_id = transcript_id,
                      .tid = block.tid,
                      .flag = static_cast<std::int8_t>(mask + features),
                      .strand = block.strand};
}

// Stops the run when the label is unknown; classify calls it only for that check, before the
// overlap test.
const annotation::GeneNodes& gene_nodes(std::string_view label, const annotation::Annotation& annotation) {
    const auto* nodes = annotation.get_nodes(label);
    if (nodes == nullptr) util::stop("Gene label not found in the annotation: " + util::debug_string(label));
    return *nodes;
}

// Tries the cases in order: an unannotated label on either side, then the same label or
// overlapping genes (Overlap). Past those, only blocks on one reference can get a class, by the
// distance between their start positions. nullopt means no class.
std::optional<AlignmentClass> classify(const Interval& a, const Interval& b, const annotation::Annotation& annotation,
                                       std::int32_t max_readthrough) {
    if (is_unannotated_label(a.gid) || is_unannotated_label(b.gid)) return AlignmentClass::Unannotated;
    if (a.gid == b.gid) return AlignmentClass::Overlap;
    (void)gene_nodes(a.gid, annotation);
    (void)gene_nodes(b.gid, annotation);
    if (annotation.genes_overlap(a.gid, b.gid)) return AlignmentClass::Overlap;
    if (a.tid != b.tid) return std::nullopt;
    // Taken modulo 2^64 first: positions at the ends of the 64-bit range
    // would overflow a signed difference, and only its low bits are kept.
    const std::int64_t d =
        wrap32(static_cast<std::int64_t>(static_cast<std::uint64_t>(b.pos) - static_cast<std::uint64_t>(a.pos)));
    // Same strand: read-through only when b starts downstream of a in the strand's direction, by
    // fewer than max_readthrough bases. With a.pos 1000 and b.pos 5000, d is 4000; on '+' that is
    // ReadThrough for a limit above 4000, while on '-' directed is -4000 and gives nullopt.
    if (a.strand == b.strand) {
        const std::int64_t directed = a.strand ? d : -d;
        if (directed > 0 && directed < max_readthrough) return AlignmentClass::ReadThrough;
        return std::nullopt;
    }
    // Opposite strands: a start distance under the limit in either direction gives SenseAntisense.
    if (std::llabs(d) < max_readthrough) return AlignmentClass::SenseAntisense;
    return std::nullopt;
}

// One run of consecutive blocks of a transcript on one reference and strand.
struct BreakpointGroupInfo {
    std::span<const Interval> blocks;
    std::int32_t length = 0;  // summed end - pos of the blocks, 32-bit and wrapping
};

// The working lists of one call, kept per thread: the pass makes them for
// every transcript of a run, and reusing them spares those allocations.
struct Scratch {
    // A gene label with its aligned length summed over every block that bears it.
    struct Label {
        std::string_view text;
        std::int32_t matched = 0;  // aligned length
    };
    std::vector<Label> labels;  // one per whole label
    // One entry per run from group_by_reference; run_of_block gives each block's index into this
    // list.
    std::vector<BreakpointGroupInfo> runs;
    std::vector<std::size_t> run_of_block;
    std::vector<std::uint8_t> mapqs;
    std::vector<float> identities;
    // The distinct gene ids of the transcript's blocks, sorted, for the count total.
    std::vector<std::string_view> gene_ids;
};

// Linear search by label text, appending a zero entry when the label is absent. In
// fill_breakpoints every label is added in its first pass, so later calls only find entries and
// the returned references stay valid.
std::int32_t& matched_length(Scratch& scratch, std::string_view label) {
    for (auto& entry : scratch.labels) {
        if (entry.text == label) return entry.matched;
    }
    return scratch.labels.emplace_back(Scratch::Label{label, 0}).matched;
}

// Each gene is counted once however many blocks name it, because the ids are sorted and
// deduplicated before summing. The sum wraps, and an id missing from gene_counts stops the run.
std::int32_t total_transcript_count(const Transcript& transcript, const GeneCounts& gene_counts, Scratch& scratch) {
    auto& ids = scratch.gene_ids;
    ids.clear();
    for (const auto& block : transcript.intervals) ids.push_back(gene_id(block.gid));
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::int32_t total = 0;
    for (const auto id : ids) {
        const auto count = gene_counts.find(id);
        if (!count) util::stop("Gene id without a transcript count: " + util::debug_string(id));
        total = add32(total, *count);
    }
    return total;
}

}  // namespace

// A result of 0 means the two blocks continue without a junction.
std::int8_t junction_mask(const Interval& a, const Interval& b) {
    return static_cast<std::int8_t>((a.gid != b.gid ? flag::GENE_DIFFERS : 0) |
                                    (a.rname != b.rname ? flag::REFERENCE_DIFFERS : 0) |
                                    (a.strand != b.strand ? flag::STRAND_DIFFERS : 0));
}

// Checks tree nodes inside a window of 10 bases either side of block.end, cut to 32 bits, on
// either strand. An exon hit takes precedence over a gene hit.
std::int8_t side_features(const Interval& block, const annotation::Annotation& annotation) {
    const auto* tree = annotation.region_tree(types::ReferenceRegionView{block.rname, block.strand});
    if (tree == nullptr) return 0;
    const std::int32_t end = wrap32(block.end);
    bool exon = false, gene = false;
    tree->visit_hits(add32(end, -10), add32(end, 10), [&](const annotation::TreeHit& hit) {
        exon = exon || hit.kind == types::FeatureKind::Exon;
        gene = gene || hit.kind == types::FeatureKind::Gene;
    });
    return exon ? flag::NEAR_EXON : gene ? flag::IN_GENE_NO_EXON : 0;
}

namespace {

// Calls `at(i)` for every junction, between block i and block i + 1.
template <class AtJunction>
std::size_t for_each_junction(const Transcript& transcript, AtJunction at) {
    const auto& blocks = transcript.intervals;
    std::size_t count = 0;
    // Applies the same junction_mask test as fill_breakpoints' loop, so the counts from both
    // callers match the pairs it writes.
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        if (junction_mask(blocks[i], blocks[i + 1]) == 0) continue;
        ++count;
        at(i);
    }
    return count;
}

}  // namespace

std::size_t mark_junction_sides(const Transcript& transcript, std::span<std::uint8_t> is_side) {
    // A block between two junctions is marked by each of them; the return value counts junctions,
    // not marked blocks. is_side needs one entry per block.
    return for_each_junction(transcript, [&](std::size_t i) { is_side[i] = is_side[i + 1] = 1; });
}

std::size_t junction_count(const Transcript& transcript) {
    return for_each_junction(transcript, [](std::size_t) {});
}

void fill_breakpoints(const Transcript& transcript, std::uint64_t transcript_id,
                      const annotation::Annotation& annotation, const GeneCounts& gene_counts,
                      const cli::Settings& settings, std::span<const std::int8_t> features,
                      std::span<BreakpointPair> out) {
    // Each thread keeps its own lists. The label views point into the blocks and are valid only
    // during this call.
    thread_local Scratch scratch;
    const auto& blocks = transcript.intervals;
    const std::size_t n = blocks.size();

    // First pass: the total aligned length of each distinct gene label, used as the side weights
    // when only the label differs.
    scratch.labels.clear();
    for (const auto& block : blocks) {
        auto& length = matched_length(scratch, block.gid);
        length = add32(length, wrap32(block.end - block.pos));
    }

    auto& runs = scratch.runs;
    auto& run_of_block = scratch.run_of_block;
    runs.clear();
    run_of_block.clear();
    std::int32_t total_length = 0;
    // Second pass: the aligned length of each run of one reference and strand, and each block's
    // run index; total_length feeds only the trace log.
    for (const std::span<const Interval> run_blocks : group_by_reference(blocks)) {
        BreakpointGroupInfo& run = runs.emplace_back(BreakpointGroupInfo{run_blocks});
        for (const auto& block : run_blocks) {
            run.length = add32(run.length, wrap32(block.end - block.pos));
            run_of_block.push_back(runs.size() - 1);
        }
        total_length = add32(total_length, run.length);
    }
    if (logging::enabled(logging::Level::Trace, LOG_TARGET)) {
        for (const BreakpointGroupInfo& run : runs) {
            const types::ReferenceRegion region{std::to_string(run.blocks.front().tid), run.blocks.front().strand};
            TLOG_TRACE("{}: Matches for {} have {} intervals with total length {}/{} ({})", transcript.name,
                       region.format(), run.blocks.size(), run.length, total_length,
                       util::display_float(static_cast<double>(run.length) / static_cast<double>(total_length)));
        }
    }
    // With fewer than two blocks there is no junction, and nothing is written; the trace log above
    // still runs.
    if (n < 2) return;

    scratch.mapqs.clear();
    scratch.identities.clear();
    for (const auto& block : blocks) {
        // Every block must carry both values, checked before any pair is written.
        if (!block.mapq || !block.identity) {
            util::stop("Block without mapping quality or identity: " + util::debug_string(block));
        }
        scratch.mapqs.push_back(*block.mapq);
        scratch.identities.push_back(*block.identity);
    }
    // Every pair's lists are slices of these two.
    const util::SharedList<std::uint8_t> mapqs(scratch.mapqs);
    const util::SharedList<float> identities(scratch.identities);
    const std::int32_t transcript_count = total_transcript_count(transcript, gene_counts, scratch);

    // One feature byte per block is required, even though only those of junction sides are read.
    if (features.size() != n)
        util::stop("Feature bits missing for the blocks of " + util::debug_string(transcript.name));

    std::size_t written = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Interval& a = blocks[i];
        const Interval& b = blocks[i + 1];
        const std::int8_t mask = junction_mask(a, b);
        if (mask == 0) continue;
        // written matches out.size() only when out was sized by mark_junction_sides; too many
        // junctions stops here, too few at the end.
        if (written == out.size()) util::stop("More junctions than room for their breakpoint pairs");
        // Side weights default to the aligned length of each side's run. When only the label
        // differs, both blocks share a run, so the labels' totals are used instead. For blocks A
        // (gene X, 100 bases), B (gene Y, 50) and C (gene X, 30) on one reference and strand,
        // junction A|B weighs 130 against 50.
        std::int32_t source_weight = runs[run_of_block[i]].length;
        std::int32_t sink_weight = runs[run_of_block[i + 1]].length;
        if (mask == flag::GENE_DIFFERS) {
            source_weight = matched_length(scratch, a.gid);
            sink_weight = matched_length(scratch, b.gid);
        }
        // The before lists hold blocks 0..i and the after lists hold i+1..n-1; with n = 4 and i =
        // 1, each holds 2 entries.
        const std::size_t split = i + 1;
        BreakpointPair& pair = out[written++];
        pair.readthrough = classify(a, b, annotation, settings.max_readthrough);
        // The sides share their block's texts: blocks are not changed once
        // their read is annotated, and reads of one gene share one copy.
        pair.source = make_side(a, true, transcript_id, mask, features[i]);
        pair.sink = make_side(b, false, transcript_id, mask, features[i + 1]);
        pair.mapqs_before = mapqs.slice(0, split);
        pair.mapqs_after = mapqs.slice(split, n - split);
        pair.identities_before = identities.slice(0, split);
        pair.identities_after = identities.slice(split, n - split);
        pair.total_transcript_count = transcript_count;
        pair.reversed = false;
        pair.weight_compare = types::to_weight_order(source_weight <=> sink_weight);
        // Bit 1 marks a source from a supplementary alignment, bit 2 a sink from one.
        pair.sa = static_cast<std::int8_t>((a.sa ? 1 : 0) + (b.sa ? 2 : 0));
    }
    if (written != out.size()) util::stop("Fewer junctions than room for their breakpoint pairs");
}

// Sizes the pairs from the junction count, looks up side features only for marked blocks, then
// fills the pairs in place.
std::vector<BreakpointPair> breakpoints(const Transcript& transcript, std::uint64_t transcript_id,
                                        const annotation::Annotation& annotation, const GeneCounts& gene_counts,
                                        const cli::Settings& settings) {
    std::vector<std::uint8_t> is_side(transcript.intervals.size(), 0);
    std::vector<BreakpointPair> pairs(mark_junction_sides(transcript, is_side));
    std::vector<std::int8_t> features(transcript.intervals.size(), 0);
    for (std::size_t i = 0; i < features.size(); ++i) {
        if (is_side[i] != 0) features[i] = side_features(transcript.intervals[i], annotation);
    }
    fill_breakpoints(transcript, transcript_id, annotation, gene_counts, settings, features, pairs);
    return pairs;
}

}  // namespace tessaly::transcript
