#include "cluster/breakpoint_pair_group.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "logging/logger.hpp"
#include "util/debug_form.hpp"
#include "util/number_format.hpp"

namespace tessaly::cluster {
namespace {

// Users filter the event records by this name, wherever the code lives.
constexpr std::string_view LOG_TARGET = "tessaly::types";

const types::Breakpoint& side_of(const types::BreakpointPair& pair, Side side) {
    return side == Side::Source ? pair.source : pair.sink;
}

// A position as the statistics count it: its low 32 bits, signed.
std::int32_t low32(std::int64_t pos) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(pos)); }

// The most common value of ascending `values`; the smallest among equally
// common ones, as the first longest run comes first.
std::int32_t mode_of_sorted(std::span<const std::int32_t> values) {
    std::int32_t best = values.front();
    std::size_t best_count = 0;
    for (std::size_t start = 0; start < values.size();) {
        std::size_t end = start + 1;
        while (end < values.size() && values[end] == values[start]) ++end;
        if (end - start > best_count) {
            best = values[start];
            best_count = end - start;
        }
        start = end;
    }
    return best;
}

// Calls `use(span)` with room for `count` values: on the stack for the small
// groups that most events are, so that their statistics allocate nothing.
template <class T, class Use>
auto with_room(std::size_t count, Use use) {
    constexpr std::size_t SMALL = 128;
    if (count <= SMALL) {
        std::array<T, SMALL> room;
        return use(std::span<T>(room.data(), count));
    }
    std::vector<T> room(count);
    return use(std::span<T>(room));
}

// The mode of `values`, which it sorts unless they are in order already
// (the sink positions of a group that coordinate clustering made are).
std::int32_t mode_of(std::span<std::int32_t> values) {
    if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
    return mode_of_sorted(values);
}

}  // namespace

void ReferencePos::format(std::string& out) const {
    out += name;
    out += ':';
    util::append_decimal(out, pos);
    out += strand ? '+' : '-';
}

std::string ReferencePos::format() const {
    std::string out;
    format(out);
    return out;
}

std::int32_t BreakpointPairGroup::mode(Side side) const {
    return with_room<std::int32_t>(pairs.size(), [&](std::span<std::int32_t> values) {
        for (std::size_t i = 0; i < pairs.size(); ++i) values[i] = low32(side_of(pairs[i], side).pos);
        return mode_of(values);
    });
}

Modes BreakpointPairGroup::modes() const {
    // Both sides from one pass: each pair is read once.
    const std::size_t count = pairs.size();
    return with_room<std::int32_t>(2 * count, [&](std::span<std::int32_t> values) {
        const std::span<std::int32_t> sources = values.first(count);
        const std::span<std::int32_t> sinks = values.subspan(count);
        for (std::size_t i = 0; i < count; ++i) {
            sources[i] = low32(pairs[i].source.pos);
            sinks[i] = low32(pairs[i].sink.pos);
        }
        return Modes{mode_of(sources), mode_of(sinks)};
    });
}

FullCoordinates BreakpointPairGroup::get_full_coordinates() const {
    const auto& first = pairs.front();
    const Modes both = modes();
    return {ReferencePos{first.source.rname, first.source.strand, both.source - 1},
            ReferencePos{first.sink.rname, first.sink.strand, both.sink - 1}};
}

std::strong_ordering BreakpointPairGroup::compare(const BreakpointPairGroup& a, const BreakpointPairGroup& b) {
    return GroupKey::of(a) <=> GroupKey::of(b);
}

std::strong_ordering BreakpointPairGroup::compare_coordinates(const BreakpointPairGroup& a,
                                                              const BreakpointPairGroup& b) {
    if (const auto c = a.get_full_coordinates() <=> b.get_full_coordinates(); c != 0) return c;
    return compare(a, b);
}

MeanMin BreakpointPairGroup::meanmin(MapqSide side) const {
    std::uint8_t min = 255;
    double sum = 0.0;
    std::uint64_t count = 0;
    for (const auto& pair : pairs) {
        const auto& qualities = side == MapqSide::Before ? pair.mapqs_before : pair.mapqs_after;
        if (!qualities) continue;
        for (const std::uint8_t q : *qualities) {
            sum += std::pow(10.0, static_cast<double>(q) / -10.0);
            ++count;
            min = std::min(min, q);
        }
    }
    std::optional<double> mean_error;
    std::optional<double> mean;
    if (count > 0) {
        mean_error = sum / static_cast<double>(count);
        mean = std::fabs(-10.0 * std::log10(*mean_error));
    }
    TLOG_TRACE("sum: {}. count: {}. min: {}. mean_error: {}. mean: {}", util::display_float(sum), count, min,
               util::debug_string(mean_error), util::debug_string(mean));
    return {min != 255 ? std::optional<std::uint8_t>(min) : std::nullopt, mean};
}

namespace {

// The merged read names of a pair's transcript, when it has some.
const std::vector<std::string>* merged_names(const types::BreakpointPair& pair,
                                             std::span<const transcript::Transcript> transcripts) {
    const std::uint64_t index = pair.source.transcript_id;
    if (index >= transcripts.size()) return nullptr;
    const auto* names = transcripts[index].read_names.get();
    return names != nullptr && !names->empty() ? names : nullptr;
}

}  // namespace

std::uint64_t BreakpointPairGroup::read_name_bound(std::span<const transcript::Transcript> transcripts) const {
    std::uint64_t count = 0;
    for (const auto& pair : pairs) {
        const auto* merged = merged_names(pair, transcripts);
        count += merged != nullptr ? merged->size() : 1;
    }
    return count;
}

std::uint64_t BreakpointPairGroup::num_reads(std::span<const transcript::Transcript> transcripts) const {
    // The read names of a pair: its transcript's merged names, else its name;
    // for an index outside the list, the index's decimal text.
    const std::size_t count = read_name_bound(transcripts);
    const auto outside = static_cast<std::size_t>(std::count_if(
        pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.source.transcript_id >= transcripts.size(); }));
    std::vector<std::string> numbers;  // stays put once reserved: the views below point into it
    numbers.reserve(outside);
    return with_room<std::string_view>(count, [&](std::span<std::string_view> names) {
        std::size_t filled = 0;
        for (const auto& pair : pairs) {
            if (const auto* merged = merged_names(pair, transcripts)) {
                for (const auto& name : *merged) names[filled++] = name;
            } else if (pair.source.transcript_id >= transcripts.size()) {
                names[filled++] = numbers.emplace_back(std::to_string(pair.source.transcript_id));
            } else {
                names[filled++] = transcripts[pair.source.transcript_id].name;
            }
        }
        std::sort(names.begin(), names.end());
        return static_cast<std::uint64_t>(std::unique(names.begin(), names.end()) - names.begin());
    });
}

double BreakpointPairGroup::breakpoint_mean_distance() const {
    if (pairs.empty()) return 0.0;
    const Modes both = modes();
    const std::int64_t ms = both.sink;
    const std::int64_t mo = both.source;
    // Summed in double: positions near the ends of the 64-bit range would
    // overflow integer sums (the same sums for real positions, below 2^53).
    double ds = 0;
    double dso = 0;
    for (const auto& pair : pairs) {
        ds += std::abs(static_cast<double>(pair.sink.pos) - static_cast<double>(ms));
        dso += std::abs(static_cast<double>(pair.source.pos) - static_cast<double>(mo));
    }
    const auto n = static_cast<double>(pairs.size());
    return (ds / n + dso / n) * 0.5;
}

GroupKey GroupKey::of(const BreakpointPairGroup& group) {
    return {group.pairs.front().source.tid, group.mode(Side::Source)};
}

CoordinateKey CoordinateKey::of(const BreakpointPairGroup& group) {
    const auto& first = group.pairs.front();
    const Modes modes = group.modes();
    return {{ReferencePos{first.source.rname, first.source.strand, modes.source - 1},
             ReferencePos{first.sink.rname, first.sink.strand, modes.sink - 1}},
            {first.source.tid, modes.source}};
}

}  // namespace tessaly::cluster
