#pragma once
// `AlignedSegmentMultiSet`: the run's unannotated blocks. Each distinct
// position is one segment with a dense id; each read that contributes a block
// there is one occurrence with a run-wide event id. The batch jobs fill it
// through `LockedSegmentSet`; the novel-exon stage then owns it alone.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parallel/broken_lock.hpp"
#include "unannotated/aligned_segment.hpp"
#include "ivlclust/cluster.hpp"

namespace tessaly::annotation {
class Annotation;
}

namespace tessaly::unannotated {

struct AlignedSegmentMultiSet {
    std::unordered_map<AlignedSegment, AlignedSegmentData, AlignedSegmentHash> data;
    std::vector<AlignedSegment> rev_id_lut;  // entry i is the segment with id i
    std::uint64_t total_events = 0;          // occurrences inserted so far
    std::optional<std::vector<std::uint64_t>> sorted_segments;  // ids in segment order

    // Adds one occurrence of `segment` for `read_name`; returns the segment id.
    std::uint64_t insert(const AlignedSegment& segment, std::string read_name);

    // Fills `sorted_segments` with every segment id in segment order, using
    // the process-wide work-stealing pool.
    void sort_segments();

    // Clusters the segments into novel exons: each becomes a node labelled
    // with the annotated gene it overlaps most, and the nodes of each
    // reference (in `names` order) and strand ('+' first) are swept into
    // clusters of overlapping nodes, numbered 0, 1, 2, ... in that order.
    // Sets every segment's `cluster_id`; sorts the set first when it is not
    // (an empty set is left as it is). `names` are the header's reference
    // names by index.
    [[nodiscard]] std::vector<ivlclust::Cluster> convert_and_cluster(const std::vector<std::string>& names,
                                                           const annotation::Annotation& annotation);
};

// The set behind the one lock that every batch job shares. A job that fails
// while holding the lock leaves it broken; every later use then stops (only
// the first of these stops prints its message).
class LockedSegmentSet {
public:
    LockedSegmentSet() = default;
    LockedSegmentSet(const LockedSegmentSet&) = delete;
    LockedSegmentSet& operator=(const LockedSegmentSet&) = delete;

    // `AlignedSegmentMultiSet::insert` under the lock. The name is copied
    // before the lock is taken, so that no job waits for another's allocation.
    std::uint64_t insert(const AlignedSegment& segment, std::string_view read_name);

    // Moves the set out, for its only remaining holder.
    [[nodiscard]] AlignedSegmentMultiSet take();

private:
    void stop_if_broken();

    std::mutex mutex_;
    parallel::BrokenLock broken_;
    AlignedSegmentMultiSet set_;
};

}  // namespace tessaly::unannotated
