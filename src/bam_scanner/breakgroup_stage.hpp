#pragma once
// The breakgroup stage, which writes the run's main result, the events
// file: it groups the sorted breakpoint pairs into events, sorts them by
// their coordinates, applies the promiscuous-gene filter, indexes which
// events share a read, and has the events graded and printed on a pool of
// scoring jobs while one writer thread writes the file.

#include <filesystem>
#include <memory>
#include <vector>

#include "annotation/annotation.hpp"
#include "bam_scanner/group_batch.hpp"
#include "cli/settings.hpp"
#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"
#include "types/pair_sort.hpp"
#include "util/rg_info.hpp"

namespace tessaly::bam_scanner {

// The body of the stage's thread. Stops (util::StopError) on any failure:
// the events file cannot be created or written in full, a scoring batch or
// a grouping job failed.
void breakgroup_thread(std::filesystem::path events_path, util::RGInfo rg_info,
                       std::shared_ptr<const types::SortedPairs> pairs, std::shared_ptr<const cli::Settings> settings,
                       std::shared_ptr<const std::vector<transcript::Transcript>> transcripts,
                       std::shared_ptr<const annotation::Annotation> annotation);

// What the scoring jobs read: the sorted and filtered `groups` with their
// `coordinates` (`get_full_coordinates` of each, in group order) and
// forced-low flags, and `index`, the `transcript_group_index` of the groups
// that share a read; `pairs` is what the groups point into.
[[nodiscard]] std::shared_ptr<const EventsData> events_data(
    std::vector<cluster::BreakpointPairGroup> groups, std::shared_ptr<const types::SortedPairs> pairs,
    std::vector<cluster::FullCoordinates> coordinates, std::vector<bool> forced_low, TranscriptGroupIndex index,
    std::shared_ptr<const std::vector<transcript::Transcript>> transcripts,
    std::shared_ptr<const cli::Settings> settings, std::shared_ptr<const annotation::Annotation> annotation);

// Writes the events file of the sorted, filtered and indexed `events`: the
// header, then the lines of every batch of GROUP_BATCH_SIZE events in batch
// order, made on a pool of `threads` workers. Returns once the file is
// complete and closed. Stops when the file cannot be created ("Failed to
// open path ... for writing"), when the writer fails, or when any scoring
// batch failed (its lines would be missing).
void write_breakgroups(const std::filesystem::path& events_path, const util::RGInfo& rg_info,
                       std::shared_ptr<const EventsData> events);

}  // namespace tessaly::bam_scanner
