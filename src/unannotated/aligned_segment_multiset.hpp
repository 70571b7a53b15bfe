#pragma once
// `AlignedSegmentMultiSet`: the run's unannotated blocks. Each distinct
// position is one segment with a dense id; each read that contributes a block
// there is one occurrence with a run-wide event id. The batch jobs fill it
// through `LockedSegmentSet` and their own `BatchSegments`; the novel-exon
// stage then owns it alone.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ivlclust/cluster.hpp"
#include "parallel/broken_lock.hpp"
#include "parallel/spinning_mutex.hpp"
#include "unannotated/aligned_segment.hpp"
#include "unannotated/segment_occurrences.hpp"
#include "unannotated/segment_table.hpp"

namespace tessaly::annotation {
class Annotation;
}

namespace tessaly::unannotated {

struct AlignedSegmentMultiSet {
    ShardedSegmentTable data;                                   // segment -> its id
    std::vector<AlignedSegment> rev_id_lut;                     // entry i is the segment with id i
    std::uint64_t total_events = 0;                             // occurrences inserted so far
    std::optional<std::vector<std::uint64_t>> sorted_segments;  // ids in segment order
    // Every occurrence in insertion order: entry i is the one with event id i.
    SegmentOccurrences occurrences;
    // By segment id: the segment's novel exon cluster, once clustered.
    std::vector<std::optional<std::int32_t>> cluster_ids;

    // Adds one occurrence of `segment` for `read_name`; returns the segment id.
    std::uint64_t insert(const AlignedSegment& segment, std::string_view read_name);

    // Everything the set holds on `segment`, gathered from its lists (a pass
    // over every occurrence): for a look at one segment, not for a run.
    [[nodiscard]] std::optional<AlignedSegmentData> entry(const AlignedSegment& segment) const;

    // The occurrences grouped by segment, the segments in the order of
    // `sorted_segments` (sorted first when absent).
    [[nodiscard]] OccurrencesByRank occurrences_in_segment_order();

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

// The segments that every batch job shares: each distinct segment gets the
// next id when a job first meets it. Jobs meet segments millions of times in
// a run, so the table is split by the segment's hash into shards, each behind
// a lock of its own, and jobs rarely wait for each other; the set taken at
// the end keeps those shards. The occurrences stay with each job
// (`BatchSegments`) and join the set, in reading order, when it is taken. A
// job that fails while holding a shard's lock leaves it broken; every later
// use of that shard then stops (only the first of these stops prints its
// message).
class LockedSegmentSet {
public:
    LockedSegmentSet() = default;
    LockedSegmentSet(const LockedSegmentSet&) = delete;
    LockedSegmentSet& operator=(const LockedSegmentSet&) = delete;

    // The id of `segment`, the next free one when it is new.
    [[nodiscard]] std::uint64_t id_of(const AlignedSegment& segment);
    // How many ids were given so far.
    [[nodiscard]] std::uint64_t size() const { return next_id_.load(); }

    // Moves the set out, for its only remaining holder, with `occurrences`,
    // those of every job in reading order. Only once the jobs are done. With
    // `numbers`, each segment takes the number `numbers[id]` instead of the
    // `id` the jobs gave it (the occurrences already name the new numbers).
    [[nodiscard]] AlignedSegmentMultiSet take(SegmentOccurrences occurrences,
                                              std::span<const std::uint64_t> numbers = {});

private:
    struct alignas(64) Shard {
        parallel::SpinningMutex mutex;
        parallel::BrokenLock broken;
        SegmentTable table;
    };
    static void stop_if_broken(Shard& shard);

    std::array<Shard, ShardedSegmentTable::SHARDS> shards_;
    std::atomic<std::uint64_t> next_id_{0};
};

// One batch job's side of the set: ids from the shared set, and the batch's
// occurrences in its own order, for the collector to join in reading order.
// The reads of a batch lie close together and often share their segments:
// the ids of the batch's recent segments are kept at hand, and only a segment
// not met lately is looked up in the shared set, under its lock.
class BatchSegments {
public:
    explicit BatchSegments(LockedSegmentSet& shared) : shared_(shared) {}

    // Records one occurrence of `segment` for `read_name`; returns the segment id.
    std::uint64_t insert(const AlignedSegment& segment, std::string_view read_name) {
        const std::uint64_t id = id_of(segment);
        occurrences_.add(id, read_name);
        return id;
    }

    [[nodiscard]] SegmentOccurrences take_occurrences() { return std::move(occurrences_); }

private:
    static constexpr std::size_t RECENT = 1024;  // a power of two
    static constexpr std::uint64_t NO_ID = ~std::uint64_t{0};
    struct Recent {
        AlignedSegment segment;
        std::uint64_t id = NO_ID;
    };

    [[nodiscard]] std::uint64_t id_of(const AlignedSegment& segment);

    LockedSegmentSet& shared_;
    SegmentOccurrences occurrences_;
    std::vector<Recent> recent_;  // by the segment's hash; made at the first segment
};

}  // namespace tessaly::unannotated
