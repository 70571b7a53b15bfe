/*
 * Text forms of the segment records: a short label for one segment, and debug forms that write
 * each record as its named fields through util::DebugRecord, with inner records written by their
 * own forms.
 */
#include "unannotated/aligned_segment.hpp"

#include <fmt/format.h>

#include "util/debug_form.hpp"

namespace tessaly::unannotated {

std::string AlignedSegment::format() const {
    // The reference shows as its index, not its name: tid 3, strand true, 1000 to 1250 gives
    // AlignedSegment3+:1000-1250.
    return fmt::format("AlignedSegment{}{}:{}-{}", tid, strand ? '+' : '-', start, stop);
}

void debug_append(std::string& out, const AlignedSegment& segment) {
    util::DebugRecord(out, "AlignedSegment")
        .field("tid", segment.tid)
        .field("strand", segment.strand)
        .field("start", segment.start)
        .field("stop", segment.stop)
        .finish();
}

void debug_append(std::string& out, const AlignedSegmentMetadata& metadata) {
    util::DebugRecord(out, "AlignedSegmentMetadata").field("read_name", metadata.read_name).finish();
}

void debug_append(std::string& out, const AlignedSegmentDatum& datum) {
    util::DebugRecord(out, "AlignedSegmentDatum")
        .field("event_id", datum.event_id)
        .field("metadata", datum.metadata)
        .finish();
}

void debug_append(std::string& out, const AlignedSegmentData& data) {
    util::DebugRecord(out, "AlignedSegmentData")
        .field("segment_id", data.segment_id)
        .field("data", data.data)
        .field("cluster_id", data.cluster_id)
        .finish();
}

}  // namespace tessaly::unannotated
