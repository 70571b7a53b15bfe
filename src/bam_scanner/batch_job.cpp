#include "bam_scanner/batch_job.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "transcript/breakpoints.hpp"
#include "transcript/gene_label.hpp"
#include "types/breakpoint.hpp"
#include "util/keep_until_exit.hpp"
#include "util/stop.hpp"

namespace tessaly::bam_scanner {
namespace {

// What one breakpoint pair takes after the batches: the pair itself, and
// about as much again for its sort entry, its place in an event and the
// events' own lists.
constexpr std::size_t MEMORY_PER_PAIR = 2 * sizeof(types::BreakpointPair);

}  // namespace

std::unique_ptr<parallel::JobPool> make_batch_pool(std::size_t workers) {
    workers = std::max<std::size_t>(workers, 1);
    return std::make_unique<parallel::JobPool>(workers, workers);
}

void batch_job(BatchJob job) {
    auto results = records_to_transcripts(job.records, *job.segments, job.data, job.min_segment_length,
                                          job.failing.get(), *job.settings);
    if (job.recycler) job.recycler->give_back(std::move(job.records));
    if (job.warmer) {
        std::size_t pairs = 0;
        for (const transcript::Transcript& kept : results.transcripts) pairs += transcript::junction_count(kept);
        job.warmer->expect(pairs * MEMORY_PER_PAIR);
    }
    if (!job.sender.send({job.number, std::move(results)})) {
        util::stop(fmt::format("{}: SendError {{ .. }}", util::FAILED_RESULT));
    }
}

namespace {

// Gives the novel-exon labels of kept transcripts their numbers in reading
// order, sharing one label text per number.
class NovelExonRelabel {
public:
    explicit NovelExonRelabel(const unannotated::SegmentNumbering& numbering) : numbering_(numbering) {}

    void relabel(transcript::Transcript& kept) {
        for (types::Interval& block : kept.intervals) {
            if (const util::SharedText* text = renumbered(block.gid)) block.gid = *text;
        }
        if (!kept.gene) return;
        if (const util::SharedText* text = renumbered(*kept.gene)) *kept.gene = text->view();
    }

    // Hands over the labels made so far. The kept transcripts hold copies of
    // them: letting go of every one would only delay the end of the batches.
    [[nodiscard]] std::vector<util::SharedText> take_labels() { return std::move(labels_); }

private:
    // The new label of a novel exon whose number changes; null for any other label.
    const util::SharedText* renumbered(std::string_view old_label) {
        const auto number = transcript::novel_exon_number(old_label);
        if (!number || numbering_(*number) == *number) return nullptr;
        return &label(numbering_(*number));
    }

    const util::SharedText& label(std::uint64_t number) {
        if (number >= labels_.size()) labels_.resize(std::max<std::size_t>(number + 1, 2 * labels_.size()));
        util::SharedText& text = labels_[number];
        if (text.empty()) text = transcript::novel_exon_label(number);
        return text;
    }

    const unannotated::SegmentNumbering& numbering_;
    std::vector<util::SharedText> labels_;  // by number, made when first needed
};

static_assert(std::is_nothrow_move_constructible_v<transcript::Transcript>);

// Moves the heap parts of a kept transcript onto this thread's allocator
// arena: kept transcripts are few among the short-lived objects of a batch,
// and would otherwise pin the workers' memory. Its blocks are moved, not
// copied, so that their labels come along without a change to the labels'
// shared counts, which the workers keep changing too.
void relocate(transcript::Transcript& kept) {
    kept.name = std::string(kept.name);
    kept.intervals = std::vector<types::Interval>(std::make_move_iterator(kept.intervals.begin()),
                                                  std::make_move_iterator(kept.intervals.end()));
    if (kept.gene) kept.gene = std::string(*kept.gene);
}

}  // namespace

ThreadResults results_collector_thread(ResultsReceiver receiver) {
    // The merged result does not depend on the order of arrival: batches are
    // merged once every earlier batch is in, and only batches that arrive
    // ahead of their turn wait. Taking them in reading order lets the
    // collector number the segments as one worker would (see
    // `unannotated::SegmentNumbering`), and then their labels and counts.
    ThreadResults merged;
    NovelExonRelabel relabel(merged.segment_numbering);
    std::map<std::uint32_t, BatchTranscripts> waiting;
    std::uint32_t next = 0;  // smallest batch number not yet appended
    const auto append = [&](BatchTranscripts& batch) {
        merged.segment_numbering.renumber(batch.occurrences);
        batch.gene_mentions.add_to(merged.gene_counts, merged.segment_numbering);
        for (transcript::Transcript& kept : batch.transcripts) {
            relocate(kept);
            relabel.relabel(kept);
            merged.transcripts.push_back(std::move(kept));
        }
        merged.occurrences.append(batch.occurrences);
        batch = {};
    };
    while (auto message = receiver.recv()) {
        auto& [number, batch] = *message;
        if (number < next) continue;  // a number that came before: nothing to append any more
        waiting.insert_or_assign(number, std::move(batch));
        // Batch numbers start at 1 and have no gaps; 0 is never used.
        if (next == 0) next = 1;
        while (!waiting.empty() && waiting.begin()->first == next) {
            append(waiting.begin()->second);
            waiting.erase(waiting.begin());
            ++next;
        }
    }
    // Batches after a gap (a batch that never arrived) follow in their order.
    for (auto& [number, batch] : waiting) append(batch);
    util::keep_until_exit(std::make_shared<const std::vector<util::SharedText>>(relabel.take_labels()));
    return merged;
}

}  // namespace tessaly::bam_scanner
