#pragma once
// `BreakpointPairGroup`: one candidate fusion event, the breakpoint pairs of
// many reads that grouping put together, with its number; and `ReferencePos`,
// one end of an event. With the statistics that sorting, scoring and the
// events file read: modal positions, coordinates, mapping-quality minimum and
// phred mean, distinct reads and breakpoint spread.
//
// Its log records keep the target "tessaly::types", the name users filter
// the event records by.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "annotation/annotation.hpp"
#include "cli/settings.hpp"
#include "transcript/transcript.hpp"
#include "types/breakpoint.hpp"
#include "types/pair_refs.hpp"
#include "util/shared_text.hpp"

namespace tessaly::cluster {

// The run's kept transcripts; a breakpoint's `transcript_id` indexes it.
using TranscriptList = std::vector<transcript::Transcript>;

// One end of an event: reference name, strand and the modal position minus one.
struct ReferencePos {
    util::SharedText name;
    bool strand = true;  // true for '+'
    std::int32_t pos = 0;

    // name bytes (a proper prefix first), then strand (false first), then pos.
    auto operator<=>(const ReferencePos&) const = default;

    // "chr1:999+"
    void format(std::string& out) const;
    [[nodiscard]] std::string format() const;
};

// (source end, sink end) of an event, ordered by the source first.
using FullCoordinates = std::pair<ReferencePos, ReferencePos>;

// Which side of the pairs a statistic looks at.
enum class Side : bool { Sink = false, Source = true };
// Which mapping-quality list `meanmin` reads: before or after the junction.
enum class MapqSide : bool { Before = false, After = true };

// The modes of both sides of a group (see `BreakpointPairGroup::mode`).
struct Modes {
    std::int32_t source = 0;
    std::int32_t sink = 0;
};

struct MeanMin {
    std::optional<std::uint8_t> min;  // absent when no quality is below 255
    std::optional<double> mean;       // phred mean, averaged as error probabilities
};

// A gene id or name with the number of the group's pairs that carry it.
using GeneCount = std::pair<std::string, std::int32_t>;
using GeneCounts = std::vector<GeneCount>;

struct BreakpointPairGroup;

// The keys of `BreakpointPairGroup::compare`: the first pair's source tid,
// then the source mode. Worked out once per group, a sort compares these
// (sort_groups in group_order.hpp).
struct GroupKey {
    std::int32_t source_tid = 0;
    std::int32_t source_mode = 0;

    [[nodiscard]] static GroupKey of(const BreakpointPairGroup& group);
    auto operator<=>(const GroupKey&) const = default;
};

// The keys of `BreakpointPairGroup::compare_coordinates`, worked out once
// (sort_groups_by_coordinates in group_order.hpp sorts a list by them).
struct CoordinateKey {
    FullCoordinates coordinates;
    GroupKey group;

    [[nodiscard]] static CoordinateKey of(const BreakpointPairGroup& group);
    auto operator<=>(const CoordinateKey&) const = default;
};

// The quality grades an event can get.
inline constexpr std::string_view QUALITY_LOW = "LOW";
inline constexpr std::string_view QUALITY_MEDIUM = "MEDIUM";

struct BreakpointPairGroup {
    // Never empty. Points into the list the pairs were grouped from, which
    // outlives the group.
    types::PairRefs pairs;
    std::int64_t id = 0;  // the event's number, printed "BP{id}"
    // Set by the promiscuous-gene filter: the group's pairs without an event
    // class count as potential trans-splicing (see `class_of`). A flag rather
    // than a change to the pairs, which other files share.
    bool unclassed_as_trans_splicing = false;

    // The event class of one of the group's pairs, as the group counts it.
    [[nodiscard]] std::optional<types::AlignmentClass> class_of(const types::BreakpointPair& pair) const {
        if (!pair.readthrough && unclassed_as_trans_splicing) return types::AlignmentClass::PotentialTransSplicing;
        return pair.readthrough;
    }

    // The position (low 32 bits) that most pairs share on that side; the
    // smallest among equally common ones. Computed afresh by every call:
    // callers that read it often keep it (see GroupKey, CoordinateKey).
    [[nodiscard]] std::int32_t mode(Side side) const;
    // Both modes from one pass over the pairs: cheaper than two calls of `mode`.
    [[nodiscard]] Modes modes() const;

    // Names and strands from the first pair, positions the modes minus one.
    [[nodiscard]] FullCoordinates get_full_coordinates() const;

    // By the first pair's source tid, then the source mode.
    [[nodiscard]] static std::strong_ordering compare(const BreakpointPairGroup& a, const BreakpointPairGroup& b);
    // By the full coordinates, then `compare`: the order of the events file.
    [[nodiscard]] static std::strong_ordering compare_coordinates(const BreakpointPairGroup& a,
                                                                  const BreakpointPairGroup& b);

    [[nodiscard]] MeanMin meanmin(MapqSide side) const;

    // Distinct read names: a transcript's merged read names, else its name.
    [[nodiscard]] std::uint64_t num_reads(std::span<const transcript::Transcript> transcripts) const;
    // At least `num_reads`, without building the set of names: the names
    // counted before duplicates go. Decides cheaply that a group is too small
    // for a test.
    [[nodiscard]] std::uint64_t read_name_bound(std::span<const transcript::Transcript> transcripts) const;

    // Mean absolute deviation of the sink positions from the sink mode and of
    // the source positions from the source mode, averaged.
    [[nodiscard]] double breakpoint_mean_distance() const;

    // Takes out the pairs whose transcript carries a gene name rarer than
    // `fraction` of the group's reads; returns them in the order taken out.
    [[nodiscard]] types::PairRefs remove_rare_gene_pairs(double fraction,
                                                         std::span<const transcript::Transcript> transcripts);

    // The gene ids of the group's representative gene path, each with the
    // number of pairs whose transcript carries it.
    [[nodiscard]] GeneCounts gene_ids(std::span<const transcript::Transcript> transcripts) const;
    // The same path by gene names (adjacent equal names merged, counts
    // summed), and the ids of `gene_ids`.
    [[nodiscard]] std::pair<GeneCounts, GeneCounts> gene_names_and_ids(
        std::span<const transcript::Transcript> transcripts) const;

    // QUALITY_LOW or QUALITY_MEDIUM; MEDIUM without settings.
    [[nodiscard]] std::string_view score(const cli::Settings* settings,
                                         std::span<const transcript::Transcript> transcripts,
                                         const annotation::Annotation* annotation) const;

    // The event's line of the events file, without a line end. `ac` lists the
    // coordinates of every event that shares a read with this one; without a
    // quality the line scores the group itself.
    [[nodiscard]] std::string to_bed_line(std::span<const transcript::Transcript> transcripts,
                                          const cli::Settings& settings, std::span<const FullCoordinates> ac,
                                          const annotation::Annotation& annotation,
                                          std::optional<std::string_view> quality) const;
};

}  // namespace tessaly::cluster
