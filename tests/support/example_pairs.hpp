/*
 * Builds the kept transcripts and sorted breakpoint pairs of the example reads and annotation
 * in-process, using the pipeline's own reader, record conversion and pair pass on one thread.
 * example_run loads the annotation and opens the inputs. It converts each record batch into
 * transcripts, appends them to one merged result and adds their gene counts. Only then does it
 * make and sort the pairs from that merged result.
 */
#pragma once
// The kept transcripts and sorted breakpoint pairs of the example data
// (examples/reads.bam with examples/genes.gtf), made in-process by the
// pipeline's own reader, conversion and breakpoint pass. Header-only, for tests.

#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "annotation/load.hpp"
#include "bam_scanner/inputs.hpp"
#include "bam_scanner/pair_pass.hpp"
#include "bam_scanner/record_conversion.hpp"
#include "bam_scanner/record_loop.hpp"
#include "bam_scanner/results.hpp"
#include "bam_scanner/thread_results.hpp"
#include "bamstream/record_batch.hpp"
#include "cli/settings.hpp"

namespace tessaly::test {

struct ExampleRun {
    bam_scanner::ThreadResults merged;
    std::vector<types::BreakpointPair> pairs;  // sorted
};

inline ExampleRun example_run() {
    cli::Settings settings;
    settings.bam_fn = {TESSALY_SOURCE_DIR "/examples/reads.bam"};
    settings.threads = 1;
    auto loaded = annotation::load_annotation(TESSALY_SOURCE_DIR "/examples/genes.gtf",
                                              settings.transcript_support_level, settings.allow_lnc_rna);
    // A failed load throws with the loader's debug text, so a test stops at once instead of
    // running on an empty annotation.
    if (!loaded) throw std::runtime_error("cannot load the example annotation: " + loaded.error().debug());
    const auto annotation = std::make_shared<const annotation::Annotation>(std::move(loaded).value());

    bam_scanner::OpenedInputs opened = bam_scanner::open_inputs(settings);
    bamstream::BatchRecycler recycler(settings.batch_size);
    const bam_scanner::RecordConversionData data{annotation, opened.references.target_names,
                                                 opened.references.target_ids,
                                                 std::make_shared<bam_scanner::RunCounters>(), false};
    // One segment set is shared by the conversion of every batch, so segments seen in earlier
    // batches stay known to later ones.
    unannotated::LockedSegmentSet segments;
    ExampleRun run;
    (void)bam_scanner::read_records(
        opened.readers, settings, recycler, [&](bamstream::RecordBatch batch, std::uint64_t) {
            auto converted = bam_scanner::records_to_transcripts(batch, segments, data, settings.min_segment_length,
                                                                 nullptr, settings);
            // Every batch goes into the same ThreadResults, just as the results of a single thread
            // would.
            std::move(converted.transcripts.begin(), converted.transcripts.end(),
                      std::back_inserter(run.merged.transcripts));
            converted.gene_mentions.add_to(run.merged.gene_counts, unannotated::SegmentNumbering{});
        });
    // Pairs are made only after every batch has been merged, since make_pairs reads the whole
    // merged result at once.
    run.pairs = bam_scanner::sort_pairs(bam_scanner::make_pairs(run.merged, *annotation, settings));
    return run;
}

}  // namespace tessaly::test
