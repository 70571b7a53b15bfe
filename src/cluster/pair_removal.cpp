#include "cluster/pair_removal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

#include "logging/logger.hpp"
#include "transcript/gene_label.hpp"
#include "util/number_format.hpp"
#include "util/shared_text.hpp"

namespace tessaly::cluster {
namespace {

constexpr std::string_view LOG_TARGET = "tessaly::cluster";

using types::BreakpointPair;

// Takes out the pair at `index`; the last pair takes its place.
const BreakpointPair* swap_remove(types::PairRefs& pairs, std::size_t index) {
    std::vector<const BreakpointPair*>& refs = pairs.refs();
    const BreakpointPair* taken = refs[index];
    refs[index] = refs.back();
    refs.pop_back();
    return taken;
}

// The pair's read; none for an index outside the list.
const transcript::Transcript* transcript_of(const BreakpointPair& pair,
                                            std::span<const transcript::Transcript> transcripts) {
    const std::uint64_t index = pair.source.transcript_id;
    return index < transcripts.size() ? &transcripts[index] : nullptr;
}

// The address of a label's shared copy: equal for blocks that share one.
// The empty label has none. Addresses are ordered by std::less, which orders
// any two.
const char* copy_of(const util::SharedText& label) { return label.data(); }
constexpr std::less<const char*> ADDRESS_ORDER;

// One shared copy of a label among a group's blocks: its gene name and how
// many blocks carry it.
struct LabelCopy {
    const char* copy = nullptr;
    std::string_view gene_name;
    std::size_t blocks = 0;
};

// The copies (in ascending address order) whose gene name, counted over all
// copies that carry it, is carried by fewer than `threshold` blocks.
std::vector<const char*> rare_copies(std::vector<LabelCopy> copies, std::int32_t threshold) {
    std::vector<const char*> rare;
    std::sort(copies.begin(), copies.end(),
              [](const LabelCopy& a, const LabelCopy& b) { return a.gene_name < b.gene_name; });
    for (std::size_t start = 0; start < copies.size();) {
        std::size_t end = start + 1;
        std::size_t blocks = copies[start].blocks;
        for (; end < copies.size() && copies[end].gene_name == copies[start].gene_name; ++end) {
            blocks += copies[end].blocks;
        }
        if (static_cast<std::int64_t>(blocks) < threshold) {
            for (std::size_t i = start; i < end; ++i) rare.push_back(copies[i].copy);
        }
        start = end;
    }
    std::sort(rare.begin(), rare.end(), ADDRESS_ORDER);
    return rare;
}

}  // namespace

std::int32_t rare_gene_threshold(double fraction, std::uint64_t reads) {
    const double threshold = std::ceil(fraction * static_cast<double>(reads));
    if (std::isnan(threshold)) return 0;
    if (threshold <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (threshold >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(threshold);
}

types::PairRefs BreakpointPairGroup::remove_rare_gene_pairs(double fraction,
                                                            std::span<const transcript::Transcript> transcripts) {
    // Every name that is counted is counted at least once: with a threshold
    // of at most 1 (most small groups) nothing is rare. The threshold grows
    // with the number of reads, so a bound of that number settles it first.
    if (rare_gene_threshold(fraction, read_name_bound(transcripts)) <= 1) return {};
    const std::int32_t threshold = rare_gene_threshold(fraction, num_reads(transcripts));
    if (threshold <= 1) return {};

    // Each pair counts every block label of its read once. Blocks whose
    // labels are one shared copy have one gene name: they are counted by
    // copy first, which compares addresses, and only the few distinct copies
    // then by name.
    std::vector<std::pair<const char*, const util::SharedText*>> labels;  // by copy
    for (const auto& pair : pairs) {
        if (const auto* read = transcript_of(pair, transcripts)) {
            for (const types::Interval& block : read->intervals) {
                labels.emplace_back(copy_of(block.gid), &block.gid);
            }
        }
    }
    std::sort(labels.begin(), labels.end(),
              [](const auto& a, const auto& b) { return ADDRESS_ORDER(a.first, b.first); });
    std::vector<LabelCopy> copies;
    for (std::size_t start = 0; start < labels.size();) {
        std::size_t end = start + 1;
        while (end < labels.size() && labels[end].first == labels[start].first) ++end;
        copies.push_back({labels[start].first, transcript::gene_name(*labels[start].second), end - start});
        start = end;
    }
    const std::vector<const char*> rare = rare_copies(std::move(copies), threshold);
    if (rare.empty()) return {};

    const auto carries_rare_name = [&](const BreakpointPair& pair) {
        const auto* read = transcript_of(pair, transcripts);
        return read != nullptr && std::ranges::any_of(read->intervals, [&](const types::Interval& block) {
                   return std::binary_search(rare.begin(), rare.end(), copy_of(block.gid), ADDRESS_ORDER);
               });
    };
    types::PairRefs taken;
    for (std::size_t i = pairs.size(); i-- > 0;) {
        if (carries_rare_name(pairs[i])) taken.push_back(swap_remove(pairs, i));
    }
    return taken;
}

types::PairRefs remove_far_pairs(BreakpointPairGroup& group, std::int32_t source_mode, std::int32_t sink_mode,
                                 double max_variability) {
    std::vector<std::size_t> far;
    for (std::size_t i = 0; i < group.pairs.size(); ++i) {
        const BreakpointPair& pair = group.pairs[i];
        // In double: a position near the ends of the 64-bit range would
        // overflow an integer difference (and real ones are far below 2^53).
        const double distance = std::max(std::abs(static_cast<double>(pair.source.pos) - source_mode),
                                         std::abs(static_cast<double>(pair.sink.pos) - sink_mode));
        if (distance > max_variability) far.push_back(i);
    }
    if (far.empty()) return {};
    TLOG_TRACE("Number of reads kicked out for failing max variability {}: {}", util::display_float(max_variability),
               far.size());
    types::PairRefs taken;
    taken.reserve(far.size());
    for (auto i = far.rbegin(); i != far.rend(); ++i) taken.push_back(swap_remove(group.pairs, *i));
    return taken;
}

}  // namespace tessaly::cluster
