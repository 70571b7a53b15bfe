#pragma once
// `ThreadResults`: the run's merged result of the record batches, which the
// pairing and every output stage read.

#include <vector>

#include "transcript/breakpoints.hpp"
#include "transcript/transcript.hpp"
#include "unannotated/segment_numbering.hpp"
#include "unannotated/segment_occurrences.hpp"

namespace tessaly::bam_scanner {

// The run's kept transcripts (in batch order, then record order) with the
// per-gene-id counts of all its annotated transcripts.
struct ThreadResults {
    std::vector<transcript::Transcript> transcripts;
    transcript::GeneCounts gene_counts;
    unannotated::SegmentOccurrences occurrences;  // the unannotated blocks of all batches, in reading order
    // The segments' numbers in reading order, which the occurrences, labels
    // and counts above already use.
    unannotated::SegmentNumbering segment_numbering;
};

}  // namespace tessaly::bam_scanner
