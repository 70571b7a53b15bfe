/*
 * Checks the multiset that numbers each distinct aligned segment and records every occurrence as
 * an event with its read name. In AlignedSegmentMultiSet, insert returns the segment id,
 * rev_id_lut maps ids back to segments, and sort_segments lists ids in segment order. For
 * concurrent use, each BatchSegments gets ids through a shared LockedSegmentSet and keeps its own
 * occurrences; take then joins them into one multiset, with event ids numbered in join order.
 */
#include <gtest/gtest.h>

#include <thread>

#include "unannotated/aligned_segment_multiset.hpp"
#include "util/debug_form.hpp"

namespace tessaly::unannotated {
namespace {

TEST(AlignedSegmentMultiSet, CountsOccurrencesOfDistinctSegments) {
    AlignedSegmentMultiSet set;
    const AlignedSegment a{0, true, 100, 200};
    const AlignedSegment a_minus{0, false, 100, 200};
    // Ids are dense and follow first sight: the same range on the other strand is a new segment,
    // id 1, and inserting a again gives back 0.
    EXPECT_EQ(set.insert(a, "r1"), 0u);
    EXPECT_EQ(set.insert(a_minus, "r2"), 1u);
    EXPECT_EQ(set.insert(a, "r3"), 0u);
    // A segment with tid -1 and zero length is accepted like any other.
    EXPECT_EQ(set.insert(AlignedSegment{-1, true, 5, 5}, "r4"), 2u);

    // Every insert counts as an event, while data keeps one entry per distinct segment.
    EXPECT_EQ(set.total_events, 4u);
    EXPECT_EQ(set.data.size(), 3u);
    EXPECT_EQ(set.rev_id_lut, (std::vector<AlignedSegment>{a, a_minus, AlignedSegment{-1, true, 5, 5}}));
    ASSERT_TRUE(set.entry(a));
    const AlignedSegmentData entry = *set.entry(a);
    ASSERT_EQ(entry.data.size(), 2u);
    // Event ids count inserts across the whole set, so r1 was event 0 and r3, after r2, event 2.
    EXPECT_EQ(entry.data[0], (AlignedSegmentDatum{0, {"r1"}}));
    EXPECT_EQ(entry.data[1], (AlignedSegmentDatum{2, {"r3"}}));
    EXPECT_FALSE(entry.cluster_id);
    // Lookup needs all four fields to match; a stop one higher finds nothing.
    EXPECT_FALSE(set.entry(AlignedSegment{0, true, 100, 201}));
    // sorted_segments stays unset until sort_segments is called, and cluster_id starts unset.
    EXPECT_FALSE(set.sorted_segments);
}

TEST(AlignedSegmentMultiSet, SortsIdsBySegmentOrder) {
    AlignedSegmentMultiSet set;
    set.sort_segments();
    ASSERT_TRUE(set.sorted_segments);
    // Sorting an empty set gives an empty list, not an unset one.
    EXPECT_TRUE(set.sorted_segments->empty());

    set.insert({1, false, 0, 10}, "r");                    // 0
    set.insert({0, true, 100, 200}, "r");                  // 1
    set.insert({0, false, 100, 200}, "r");                 // 2
    set.insert({0, true, 100, 150}, "r");                  // 3
    set.insert({0, true, 3000000000u, 3000000001u}, "r");  // 4: compared unsigned
    set.insert({0, true, 50, 60}, "r");                    // 5
    set.sort_segments();
    // Order is tid, then strand with minus first, then start, then stop. tid 0 minus gives 2; tid
    // 0 plus gives 5 (start 50), 3 (100-150), 1 (100-200) and 4 (start 3000000000); tid 1 gives 0.
    EXPECT_EQ(*set.sorted_segments, (std::vector<std::uint64_t>{2, 5, 3, 1, 4, 0}));
}

TEST(AlignedSegment, PrintsDisplayAndDebugForms) {
    const AlignedSegment s{3, true, 1000, 1250};
    // The display form is "AlignedSegment" followed by the tid, a strand sign and ":start-stop",
    // so tid -1 runs straight into its minus sign.
    EXPECT_EQ(s.format(), "AlignedSegment3+:1000-1250");
    EXPECT_EQ(AlignedSegment({-1, false, 0, 0}).format(), "AlignedSegment-1-:0-0");
    EXPECT_EQ(util::debug_string(s), "AlignedSegment { tid: 3, strand: true, start: 1000, stop: 1250 }");
    AlignedSegmentData data{7, {{2, {"r\"1"}}}, std::nullopt};
    EXPECT_EQ(util::debug_string(data),
              "AlignedSegmentData { segment_id: 7, data: [AlignedSegmentDatum { event_id: 2, metadata: "
              "AlignedSegmentMetadata { read_name: \"r\\\"1\" } }], cluster_id: None }");
}

TEST(LockedSegmentSet, KeepsIdsDenseUnderConcurrentInserts) {
    LockedSegmentSet locked;
    constexpr int THREADS = 4;
    constexpr std::uint32_t PER_THREAD = 500;
    std::vector<SegmentOccurrences> recorded(THREADS);
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([&locked, &recorded, t] {
            BatchSegments batch(locked);
            // All four threads insert the same 500 segments, so ids must stay 0 to 499 however the
            // inserts interleave.
            for (std::uint32_t i = 0; i < PER_THREAD; ++i) (void)batch.insert({0, true, i, i + 1}, "r");
            // take_occurrences moves the batch's recorded events out so they can be joined on the
            // main thread once every worker has finished.
            recorded[t] = batch.take_occurrences();
        });
    }
    for (auto& w : workers) w.join();
    SegmentOccurrences all;
    for (const auto& occurrences : recorded) all.append(occurrences);
    const AlignedSegmentMultiSet set = locked.take(std::move(all));
    EXPECT_EQ(set.total_events, THREADS * PER_THREAD);
    ASSERT_EQ(set.rev_id_lut.size(), PER_THREAD);
    EXPECT_EQ(set.data.size(), PER_THREAD);
    EXPECT_EQ(set.cluster_ids.size(), PER_THREAD);
    // seen is indexed by event id, so .at also checks each id lies below total_events, and a full
    // count of 2000 shows no event id was given twice.
    std::vector<bool> seen(set.total_events);
    for (std::size_t id = 0; id < set.rev_id_lut.size(); ++id) {
        const AlignedSegmentData entry = set.entry(set.rev_id_lut[id]).value();
        EXPECT_EQ(entry.segment_id, id);
        EXPECT_EQ(entry.data.size(), static_cast<std::size_t>(THREADS));
        for (const auto& occurrence : entry.data) seen.at(occurrence.event_id) = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), THREADS * PER_THREAD);
}

// A batch keeps the ids of its recent segments at hand: segments met again
// after many others (their places taken) keep their ids all the same.
TEST(LockedSegmentSet, BatchGivesASegmentMetAgainItsId) {
    LockedSegmentSet locked;
    BatchSegments batch(locked);
    std::vector<AlignedSegment> segments;
    for (std::uint32_t i = 0; i < 3000; ++i)
        segments.push_back({static_cast<std::int32_t>(i % 2), i % 3 == 0, i, i + 7});
    for (std::size_t i = 0; i < segments.size(); ++i) ASSERT_EQ(batch.insert(segments[i], "r"), i);
    for (std::size_t i = segments.size(); i-- > 0;) ASSERT_EQ(batch.insert(segments[i], "r"), i);
    const AlignedSegmentMultiSet set = locked.take(batch.take_occurrences());
    // rev_id_lut equal to the input, with two events per segment, shows the reverse pass added
    // occurrences but no new segments.
    EXPECT_EQ(set.rev_id_lut, segments);
    EXPECT_EQ(set.total_events, 2 * segments.size());
}

// Segment ids follow the order in which jobs first meet the segments; event
// ids follow the order in which the batches' occurrences are joined, and
// each keeps its read's name.
TEST(LockedSegmentSet, NumbersEventsInTheOrderTheBatchesAreJoined) {
    LockedSegmentSet locked;
    BatchSegments first(locked), second(locked);
    const AlignedSegment a{0, true, 10, 20}, b{1, false, 5, 9};
    // The second batch meets b first, so b gets id 0 and a, first met afterwards by the other
    // batch, gets id 1.
    EXPECT_EQ(second.insert(b, "r2"), 0u);
    EXPECT_EQ(first.insert(a, "r1"), 1u);
    EXPECT_EQ(first.insert(b, "r1"), 0u);
    EXPECT_EQ(second.insert(a, "r3"), 1u);
    // The first batch's events are joined first: a and b from r1 become events 0 and 1; then the
    // second batch's b from r2 and a from r3 become 2 and 3.
    SegmentOccurrences all = first.take_occurrences();
    all.append(second.take_occurrences());
    const AlignedSegmentMultiSet set = locked.take(std::move(all));
    EXPECT_EQ(set.rev_id_lut, (std::vector<AlignedSegment>{b, a}));
    EXPECT_EQ(set.entry(a)->data, (std::vector<AlignedSegmentDatum>{{0, {"r1"}}, {3, {"r3"}}}));
    EXPECT_EQ(set.entry(b)->data, (std::vector<AlignedSegmentDatum>{{1, {"r1"}}, {2, {"r2"}}}));
}

}  // namespace
}  // namespace tessaly::unannotated
