#pragma once
// The scoring jobs of the events file: each takes a batch of 256 consecutive
// events of the sorted list, drops those without genes, grades the others,
// drops those below the requested quality and prints the rest as lines,
// then hands the batch's text to the writer in one message.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "annotation/annotation.hpp"
#include "bam_scanner/transcript_group_index.hpp"
#include "cli/settings.hpp"
#include "cluster/breakpoint_pair_group.hpp"
#include "parallel/channel.hpp"
#include "transcript/transcript.hpp"
#include "types/pair_sort.hpp"

namespace tessaly::bam_scanner {

// Events per scoring job; fixed, unrelated to the record batch size.
inline constexpr std::size_t GROUP_BATCH_SIZE = 256;

// The quality grades in rising order; -Q keeps the events at or above one.
enum class QualityLevel : std::int32_t { Low = 0, Medium = 1, High = 2 };

// The level of "LOW", "MEDIUM" or "HIGH" (exactly); nothing for any other text.
[[nodiscard]] std::optional<QualityLevel> quality_level(std::string_view quality);

// What every scoring job reads, shared read-only once the stage has sorted
// and filtered the events.
struct EventsData {
    std::vector<cluster::BreakpointPairGroup> groups;   // sorted; a group's position is its index
    std::shared_ptr<const types::SortedPairs> pairs;    // what the groups point into
    std::vector<cluster::FullCoordinates> coordinates;  // of each group, for the AC lists
    std::vector<bool> forced_low;                       // empty, or one flag per group: true writes it "LOW" unscored
    TranscriptGroupIndex index;
    std::shared_ptr<const std::vector<transcript::Transcript>> transcripts;
    std::shared_ptr<const cli::Settings> settings;
    std::shared_ptr<const annotation::Annotation> annotation;
};

// One batch's text for the writer: its lines joined by "\n", without a line
// end after the last; empty when no event of the batch made a line.
struct BatchText {
    std::size_t number = 0;  // the batch's place in dispatch order, from 0
    std::string text;
};

struct GroupBatchJob {
    parallel::Sender<BatchText> sender;
    std::shared_ptr<const EventsData> events;
    QualityLevel threshold = QualityLevel::Medium;
    std::size_t number = 0;
    std::size_t start = 0;  // group positions [start, end)
    std::size_t end = 0;
};

// Runs one batch and sends its text. Stops (util::StopError) when a group
// cannot be printed or the writer is gone.
void format_group_batch(GroupBatchJob job);

// The text of the events at positions [start, end) that pass the gene filter
// and the threshold.
[[nodiscard]] std::string group_batch_text(const EventsData& events, std::size_t start, std::size_t end,
                                           QualityLevel threshold);

}  // namespace tessaly::bam_scanner
