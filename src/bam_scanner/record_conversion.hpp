#pragma once
// Converting one batch of records into annotated transcripts: the flag
// filter, the transcript of every record, its genes, the per-gene counts,
// and the decision to keep it or set it aside.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "annotation/annotation.hpp"
#include "bam_scanner/failing_writer.hpp"
#include "bam_scanner/results.hpp"
#include "bam_scanner/thread_results.hpp"
#include "bamstream/record_batch.hpp"
#include "cli/settings.hpp"
#include "transcript/block_hits.hpp"
#include "transcript/breakpoints.hpp"
#include "transcript/transcript.hpp"
#include "unannotated/aligned_segment_multiset.hpp"
#include "unannotated/segment_numbering.hpp"

namespace tessaly::bam_scanner {

// The inputs that every batch job shares; copies designate the same objects.
struct RecordConversionData {
    std::shared_ptr<const annotation::Annotation> annotation;
    std::shared_ptr<const std::vector<std::string>> target_names;  // by reference id
    std::shared_ptr<const transcript::NameToTid> target_ids;       // reference name to id
    std::shared_ptr<RunCounters> counters;                         // flag_filtered, sa_reads, removed_for_overlaps
    bool novel_exon_discovery = false;
};

// The gene ids that one batch's annotated transcripts name, each id once per
// transcript and "N/A" left out. Kept as one text rather than a map: a batch
// names a few thousand genes, nearly all once, and a map would allocate and
// later free two blocks for each; the collector does the counting.
class GeneMentions {
public:
    void add(std::string_view id) {
        text_ += id;
        ends_.push_back(text_.size());
    }
    [[nodiscard]] std::size_t size() const { return ends_.size(); }

    // Adds 1 to `counts`[id] for every mention (32-bit, wrapping), entering an
    // id with 0 first when absent; enters "N/A" with 0 as well. A novel exon
    // is counted under its number in reading order (`numbering`).
    void add_to(transcript::GeneCounts& counts, const unannotated::SegmentNumbering& numbering) const;

private:
    std::string text_;               // the ids one after another
    std::vector<std::size_t> ends_;  // where each id ends in `text_`
};

// One batch's kept transcripts, in record order, with its gene mentions
// (the collector merges these into the run's ThreadResults).
struct BatchTranscripts {
    std::vector<transcript::Transcript> transcripts;
    GeneMentions gene_mentions;
    unannotated::SegmentOccurrences occurrences;  // the batch's unannotated blocks, in record order
};

// Records with any of these flags are skipped: unmapped, secondary, failing
// quality checks, duplicate, supplementary.
inline constexpr std::uint16_t SKIPPED_FLAGS = 0xF04;

// Converts `records`. Set-aside transcripts go to `failing` when there is
// one. Stops the job on malformed records (see `transcript::from_record`).
[[nodiscard]] BatchTranscripts records_to_transcripts(const bamstream::RecordBatch& records,
                                                      unannotated::LockedSegmentSet& segments,
                                                      const RecordConversionData& data, std::int32_t min_segment_length,
                                                      FailingWriter* failing, const cli::Settings& settings);

namespace detail {
// The all-overlap check: true when the blocks labelled with other genes than
// the transcript's own, tested one by one, at some point hold exactly as many
// "gene" hits of the transcript's gene as there are tested blocks (at least one).
[[nodiscard]] bool all_genes_overlapped(const transcript::Transcript& transcript,
                                        const annotation::Annotation& annotation);
}  // namespace detail

}  // namespace tessaly::bam_scanner
