#include "transcript/breakpoints.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "logging/logger.hpp"
#include "transcript/block_order.hpp"
#include "util/debug_form.hpp"
#include "util/number_format.hpp"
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
std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

bool is_unannotated_label(std::string_view label) { return label == "N/A" || label.starts_with("novelexon"); }

// Feature bits of a side: an "exon" node near the block's end gives 8,
// otherwise a "gene" node gives 16.
std::int8_t feature_bits(const Interval& block, const annotation::Annotation& annotation) {
    const auto* tree = annotation.region_tree(types::ReferenceRegionView{block.rname, block.strand});
    if (tree == nullptr) return 0;
    const std::int32_t end = wrap32(block.end);
    bool exon = false, gene = false;
    tree->visit_overlapping(add32(end, -10), add32(end, 10), [&](const types::INode& node) {
        exon = exon || node.metadata.feature == "exon";
        gene = gene || node.metadata.feature == "gene";
    });
    return exon ? flag::NEAR_EXON : gene ? flag::IN_GENE_NO_EXON : 0;
}

Breakpoint make_side(const Interval& block, bool source, std::uint64_t transcript_id, std::int8_t mask,
                     const annotation::Annotation& annotation) {
    // The source side is the block's downstream end, the sink side its
    // upstream end, in the direction of the strand.
    const std::int64_t pos = source == block.strand ? block.end : block.pos;
    return Breakpoint{block.rname,
                      block.tid,
                      block.gid,
                      pos,
                      transcript_id,
                      static_cast<std::int8_t>(mask + feature_bits(block, annotation)),
                      block.strand};
}

const annotation::GeneNodes& gene_nodes(std::string_view label, const annotation::Annotation& annotation) {
    const auto* nodes = annotation.get_nodes(label);
    if (nodes == nullptr) util::stop("Gene label not found in the annotation: " + util::debug_string(label));
    return *nodes;
}

std::optional<AlignmentClass> classify(const Interval& a, const Interval& b, const annotation::Annotation& annotation,
                                       std::int32_t max_readthrough) {
    if (is_unannotated_label(a.gid) || is_unannotated_label(b.gid)) return AlignmentClass::Unannotated;
    if (a.gid == b.gid) return AlignmentClass::Overlap;
    (void)gene_nodes(a.gid, annotation);
    (void)gene_nodes(b.gid, annotation);
    if (annotation.genes_overlap(a.gid, b.gid)) return AlignmentClass::Overlap;
    if (a.tid != b.tid) return std::nullopt;
    const std::int64_t d = wrap32(b.pos - a.pos);
    if (a.strand == b.strand) {
        const std::int64_t directed = a.strand ? d : -d;
        if (directed > 0 && directed < max_readthrough) return AlignmentClass::ReadThrough;
        return std::nullopt;
    }
    if (std::llabs(d) < max_readthrough) return AlignmentClass::SenseAntisense;
    return std::nullopt;
}

std::int32_t total_transcript_count(const Transcript& transcript, const GeneCounts& gene_counts) {
    auto ids = transcript.gene_ids();
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::int32_t total = 0;
    for (const auto& id : ids) {
        const auto it = gene_counts.find(id);
        if (it == gene_counts.end()) util::stop("Gene id without a transcript count: " + util::debug_string(id));
        total = add32(total, it->second);
    }
    return total;
}

}  // namespace

std::vector<BreakpointPair> breakpoints(const Transcript& transcript, std::uint64_t transcript_id,
                                        const annotation::Annotation& annotation, const GeneCounts& gene_counts,
                                        const cli::Settings& settings) {
    const auto& blocks = transcript.intervals;
    const std::size_t n = blocks.size();

    GeneCounts matched;  // aligned length per whole label
    for (const auto& block : blocks) {
        auto& length = matched[block.gid];
        length = add32(length, wrap32(block.end - block.pos));
    }

    const auto runs = group_by_reference(blocks);
    std::vector<std::int32_t> run_length(runs.size(), 0);
    std::vector<std::size_t> run_of_block;
    run_of_block.reserve(n);
    std::int32_t total_length = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (const auto& block : runs[r]) {
            run_length[r] = add32(run_length[r], wrap32(block.end - block.pos));
            run_of_block.push_back(r);
        }
        total_length = add32(total_length, run_length[r]);
    }
    if (logging::enabled(logging::Level::Trace, LOG_TARGET)) {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const types::ReferenceRegion region{std::to_string(runs[r].front().tid), runs[r].front().strand};
            TLOG_TRACE("{}: Matches for {} have {} intervals with total length {}/{} ({})", transcript.name,
                       region.format(), runs[r].size(), run_length[r], total_length,
                       util::display_float(static_cast<double>(run_length[r]) / static_cast<double>(total_length)));
        }
    }

    std::vector<BreakpointPair> pairs;
    if (n < 2) return pairs;

    std::vector<std::uint8_t> mapqs;
    std::vector<float> identities;
    mapqs.reserve(n);
    identities.reserve(n);
    for (const auto& block : blocks) {
        if (!block.mapq || !block.identity) {
            util::stop("Block without mapping quality or identity: " + util::debug_string(block));
        }
        mapqs.push_back(*block.mapq);
        identities.push_back(*block.identity);
    }
    const std::int32_t transcript_count = total_transcript_count(transcript, gene_counts);

    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Interval& a = blocks[i];
        const Interval& b = blocks[i + 1];
        const std::int8_t mask = static_cast<std::int8_t>((a.gid != b.gid ? flag::GENE_DIFFERS : 0) |
                                                          (a.rname != b.rname ? flag::REFERENCE_DIFFERS : 0) |
                                                          (a.strand != b.strand ? flag::STRAND_DIFFERS : 0));
        if (mask == 0) continue;
        const auto weight = mask == flag::GENE_DIFFERS
                                ? matched.find(a.gid)->second <=> matched.find(b.gid)->second
                                : run_length[run_of_block[i]] <=> run_length[run_of_block[i + 1]];
        BreakpointPair pair;
        pair.readthrough = classify(a, b, annotation, settings.max_readthrough);
        pair.source = make_side(a, true, transcript_id, mask, annotation);
        pair.sink = make_side(b, false, transcript_id, mask, annotation);
        pair.mapqs_before.emplace(mapqs.begin(), mapqs.begin() + static_cast<std::ptrdiff_t>(i + 1));
        pair.mapqs_after.emplace(mapqs.begin() + static_cast<std::ptrdiff_t>(i + 1), mapqs.end());
        pair.identities_before.emplace(identities.begin(), identities.begin() + static_cast<std::ptrdiff_t>(i + 1));
        pair.identities_after.emplace(identities.begin() + static_cast<std::ptrdiff_t>(i + 1), identities.end());
        pair.total_transcript_count = transcript_count;
        pair.reversed = false;
        pair.weight_compare = types::to_weight_order(weight);
        pair.sa = static_cast<std::int8_t>((a.sa ? 1 : 0) + (b.sa ? 2 : 0));
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

}  // namespace tessaly::transcript
