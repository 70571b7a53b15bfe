#pragma once
// The records of the shared set of unannotated blocks: the position of one
// distinct block (`AlignedSegment`) and its occurrences, one per read.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::unannotated {

struct AlignedSegment {
    std::int32_t tid = -1;    // reference index, -1 when unknown
    bool strand = true;       // true for '+'
    std::uint32_t start = 0;  // 0-based first position
    std::uint32_t stop = 0;   // exclusive end

    // tid, strand ('-' first), start, stop.
    friend std::strong_ordering operator<=>(const AlignedSegment&, const AlignedSegment&) = default;
    friend bool operator==(const AlignedSegment&, const AlignedSegment&) = default;

    // AlignedSegment3+:1000-1250
    [[nodiscard]] std::string format() const;
};

struct AlignedSegmentHash {
    [[nodiscard]] std::size_t operator()(const AlignedSegment& s) const noexcept {
        const std::uint64_t high =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.tid)) << 1) | static_cast<std::uint64_t>(s.strand);
        const std::uint64_t low = (static_cast<std::uint64_t>(s.start) << 32) | s.stop;
        // Every input bit reaches the low bits, which pick the place in a
        // table of a power-of-two length: neighbouring segments must not
        // crowd neighbouring places.
        std::uint64_t h = low * 0x9E3779B97F4A7C15ull ^ high * 0xC2B2AE3D27D4EB4Full;
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        h ^= h >> 32;
        return static_cast<std::size_t>(h);
    }
};

struct AlignedSegmentMetadata {
    std::string read_name;

    bool operator==(const AlignedSegmentMetadata&) const = default;
};

// One occurrence of a segment.
struct AlignedSegmentDatum {
    std::uint64_t event_id = 0;  // the set's `total_events` when it was inserted
    AlignedSegmentMetadata metadata;

    bool operator==(const AlignedSegmentDatum&) const = default;
};

// Everything known of one distinct segment. The set keeps these in flat
// lists by segment id and event id, and gathers them into this record only
// when one segment is looked at.
struct AlignedSegmentData {
    std::uint64_t segment_id = 0;            // dense, in first-insert order
    std::vector<AlignedSegmentDatum> data;   // occurrences in insertion order
    std::optional<std::int32_t> cluster_id;  // set by novel exon clustering

    bool operator==(const AlignedSegmentData&) const = default;
};

void debug_append(std::string& out, const AlignedSegment& segment);
void debug_append(std::string& out, const AlignedSegmentMetadata& metadata);
void debug_append(std::string& out, const AlignedSegmentDatum& datum);
void debug_append(std::string& out, const AlignedSegmentData& data);

}  // namespace tessaly::unannotated
