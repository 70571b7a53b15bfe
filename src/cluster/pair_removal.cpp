#include "cluster/pair_removal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "logging/logger.hpp"
#include "util/number_format.hpp"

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

types::PairRefs BreakpointPairGroup::remove_rare_gene_pairs(
    double fraction, std::span<const transcript::Transcript> transcripts) {
    // Every name that is counted is counted at least once: with a threshold
    // of at most 1 (most small groups) nothing is rare. The threshold grows
    // with the number of reads, so a bound of that number settles it first.
    if (rare_gene_threshold(fraction, read_name_bound(transcripts)) <= 1) return {};
    const std::int32_t threshold = rare_gene_threshold(fraction, num_reads(transcripts));
    if (threshold <= 1) return {};

    // Each pair counts every block label of its read once: sorted, the names
    // of the whole group count themselves by the length of their runs.
    std::vector<std::string_view> names;
    for (const auto& pair : pairs) {
        if (const auto* read = transcript_of(pair, transcripts)) {
            for (const std::string_view name : read->gene_name_iter()) names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string_view> rare;
    for (std::size_t start = 0; start < names.size();) {
        std::size_t end = start + 1;
        while (end < names.size() && names[end] == names[start]) ++end;
        if (static_cast<std::int64_t>(end - start) < threshold) rare.push_back(names[start]);
        start = end;
    }
    if (rare.empty()) return {};

    const auto carries_rare_name = [&](const BreakpointPair& pair) {
        const auto* read = transcript_of(pair, transcripts);
        return read != nullptr && std::ranges::any_of(read->gene_name_iter(), [&](std::string_view name) {
                   return std::binary_search(rare.begin(), rare.end(), name);
               });
    };
    types::PairRefs taken;
    for (std::size_t i = pairs.size(); i-- > 0;) {
        if (carries_rare_name(pairs[i])) taken.push_back(swap_remove(pairs, i));
    }
    return taken;
}

types::PairRefs remove_far_pairs(BreakpointPairGroup& group, std::int32_t source_mode,
                                             std::int32_t sink_mode, double max_variability) {
    std::vector<std::size_t> far;
    for (std::size_t i = 0; i < group.pairs.size(); ++i) {
        const BreakpointPair& pair = group.pairs[i];
        // In double: a position near the ends of the 64-bit range would
        // overflow an integer difference (and real ones are far below 2^53).
        const double distance =
            std::max(std::abs(static_cast<double>(pair.source.pos) - source_mode),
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
