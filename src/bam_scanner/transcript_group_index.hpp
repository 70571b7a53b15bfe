#pragma once
// Which events hold a pair of each read: the index behind an event's AC
// field, which lists every event that shares a read with it. Built once,
// in one pass over the sorted events, and then only read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cluster/breakpoint_pair_group.hpp"

namespace tessaly::bam_scanner {

// For each transcript (by its index in the run's list) the positions of the
// groups that hold its pairs: one entry per pair, in group order and, within
// a group, in pair order, so a position repeats when a group holds several
// pairs of one transcript.
class TranscriptGroupIndex {
public:
    TranscriptGroupIndex() = default;

    // The group positions of transcript `transcript_id`; empty for a
    // transcript without pairs in any group, or outside the list.
    [[nodiscard]] std::span<const std::uint32_t> groups_of(std::uint64_t transcript_id) const;

private:
    friend TranscriptGroupIndex transcript_group_index(std::span<const cluster::BreakpointPairGroup> groups,
                                                       std::size_t transcript_count);

    // Transcript t's positions are entries_[starts_[t], starts_[t + 1]).
    std::vector<std::size_t> starts_;
    std::vector<std::uint32_t> entries_;
};

// The index of `groups` over a transcript list of `transcript_count`
// entries; a pair whose source transcript lies outside the list is left out
// (its event fails when it is printed). Stops when there are more groups
// than 32-bit positions can number.
[[nodiscard]] TranscriptGroupIndex transcript_group_index(std::span<const cluster::BreakpointPairGroup> groups,
                                                          std::size_t transcript_count);

// The positions of the groups that share a transcript with `group` (its own
// among them, when it is in the index), each once, ascending.
[[nodiscard]] std::vector<std::uint32_t> groups_sharing_reads(const cluster::BreakpointPairGroup& group,
                                                              const TranscriptGroupIndex& index);

}  // namespace tessaly::bam_scanner
