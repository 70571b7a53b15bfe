// Times the serial tail of `discover` after the batches, on the kept
// transcripts of a real BAM: the breakpoint pass, the sort of the pairs and
// the transcripts file. The records are converted once (on the pool); then
// every round runs the three steps on fresh memory, as a run does once.
// Prints each step's first round (what a run pays) and its fastest round, in
// milliseconds.
//   pair_pass <gtf or cache> <bam> <transcripts file to write> [threads (default 8)] [rounds (default 5)]
// Wall times on a shared machine are noisy: compare builds by several runs.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "annotation/load.hpp"
#include "bam_scanner/inputs.hpp"
#include "bam_scanner/pair_pass.hpp"
#include "bam_scanner/record_conversion.hpp"
#include "bam_scanner/record_loop.hpp"
#include "bam_scanner/transcript_writer.hpp"
#include "bamstream/record_batch.hpp"
#include "cli/settings.hpp"
#include "parallel/global_pool.hpp"
#include "types/breakpoint.hpp"

namespace {

using namespace tessaly;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "pair_pass: %s\n", message.c_str());
    std::exit(1);
}

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Every record of the BAM in batches, read by the pipeline's own reader.
struct Input {
    std::vector<bamstream::RecordBatch> batches;
    bam_scanner::ReferenceDictionary references;
};

Input read_batches(const cli::Settings& settings) {
    bam_scanner::OpenedInputs opened = bam_scanner::open_inputs(settings);
    bamstream::BatchRecycler recycler(settings.batch_size);
    Input input{{}, opened.references};
    (void)bam_scanner::read_records(
        opened.readers, settings, recycler,
        [&](bamstream::RecordBatch batch, std::uint64_t) { input.batches.push_back(std::move(batch)); });
    return input;
}

// The kept transcripts of all batches in batch order, with the summed counts.
bam_scanner::ThreadResults convert(const Input& input, const std::shared_ptr<const annotation::Annotation>& annotation,
                                   const cli::Settings& settings) {
    const bam_scanner::RecordConversionData data{annotation, input.references.target_names, input.references.target_ids,
                                                 std::make_shared<bam_scanner::RunCounters>(), false};
    unannotated::LockedSegmentSet segments;
    std::vector<bam_scanner::BatchTranscripts> per_batch(input.batches.size());
    parallel::for_each_index(input.batches.size(), [&](std::size_t i) {
        per_batch[i] = bam_scanner::records_to_transcripts(input.batches[i], segments, data,
                                                           settings.min_segment_length, nullptr, settings);
    });
    bam_scanner::ThreadResults merged;
    for (auto& batch : per_batch) {
        std::move(batch.transcripts.begin(), batch.transcripts.end(), std::back_inserter(merged.transcripts));
        batch.gene_mentions.add_to(merged.gene_counts, merged.segment_numbering);  // no novel exons here
    }
    return merged;
}

// FNV-1a over the debug forms of `pairs`: equal digests show that two builds
// made the same pairs in the same order.
template <class Pairs>
std::uint64_t digest(const Pairs& pairs) {
    std::uint64_t hash = 14695981039346656037ull;
    std::string text;
    for (const auto& pair : pairs) {
        text.clear();
        types::debug_append(text, pair);
        for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return hash;
}

struct Step {
    const char* name;
    std::vector<double> rounds;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) fail("usage: pair_pass <gtf or cache> <bam> <transcripts file> [threads] [rounds]");
    const std::size_t threads = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 8;
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 5;
    parallel::start_global_pool(threads);

    cli::Settings settings;
    settings.bam_fn = {argv[2]};
    settings.threads = threads;
    auto loaded = annotation::load_annotation(argv[1], settings.transcript_support_level, settings.allow_lnc_rna);
    if (!loaded) fail("cannot load the annotation: " + loaded.error().debug());
    const auto annotation = std::make_shared<const annotation::Annotation>(std::move(loaded).value());
    const auto merged =
        std::make_shared<const bam_scanner::ThreadResults>(convert(read_batches(settings), annotation, settings));

    Step pass{"breakpoint pass", {}}, sort{"pair sort", {}}, writer{"transcripts file", {}};
    std::size_t pairs_made = 0;
    std::uint64_t pairs_digest = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        auto pairs = bam_scanner::make_pairs(*merged, *annotation, settings);
        pass.rounds.push_back(milliseconds_since(start));
        start = Clock::now();
        const auto sorted = bam_scanner::sort_pairs(std::move(pairs));
        sort.rounds.push_back(milliseconds_since(start));
        pairs_made = sorted.size();
        pairs_digest = digest(sorted);
        start = Clock::now();
        bam_scanner::transcript_writer(argv[3], merged);
        writer.rounds.push_back(milliseconds_since(start));
    }
    std::printf("%zu transcripts, %zu pairs (digest %016llx), %zu threads\n", merged->transcripts.size(), pairs_made,
                static_cast<unsigned long long>(pairs_digest), threads);
    for (const Step* step : {&pass, &sort, &writer}) {
        std::printf("%-17s first %7.1f ms, fastest %7.1f ms\n", step->name, step->rounds.front(),
                    *std::min_element(step->rounds.begin(), step->rounds.end()));
    }
}
