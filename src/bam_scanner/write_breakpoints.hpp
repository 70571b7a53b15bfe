#pragma once
// The per-breakpoint file: every kept breakpoint pair of the run, one line
// each, in the order of the sorted pair list and before any grouping. A side
// output for inspection, written at log level info or more verbose.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bam_scanner/thread_results.hpp"
#include "types/breakpoint.hpp"
#include "types/pair_sort.hpp"

namespace tessaly::bam_scanner {

// Writes the header line and one line per pair, in sorted order, to
// `breakpoint_bed`, created or truncated. Stops when the file cannot be
// opened ("Failed to open path ... for writing") or when any byte of it
// cannot be written, the last write-out and the close included ("Failed to
// write breakpoints to file ..."), so that an incomplete file never ends a
// run that reports success.
void write_breakpoints(std::filesystem::path breakpoint_bed, std::shared_ptr<const types::SortedPairs> pairs,
                       std::shared_ptr<const ThreadResults> results);

// A mapping-quality list column: "-" when absent, else the values joined by
// "," (empty for an empty list).
[[nodiscard]] std::string format_mapqs(const util::SharedList<std::uint8_t>& mapqs);

// An identity list column: "-" when absent, else the values as "%g" with 4
// significant digits joined by "," (empty for an empty list).
[[nodiscard]] std::string format_identities(const util::SharedList<float>& identities);

namespace detail {

// The first line of the file, with its line feed.
inline constexpr std::string_view BREAKPOINTS_HEADER =
    "#sourcechromosome\tsourcestart\tsourcestop\tbreakpointid\tsourcestrand\tsourceflag\tsinkchromosome\t"
    "sinkstart\tsinkstrand\tsinkflag\tread_name\tsourcemapqs\tsinkmapqs\tsource_segment_identity\t"
    "sink_segment_identity\n";

// Appends the line of the pair at `index` of the list, with its line feed;
// `read_name` is the name of the pair's transcript.
void append_breakpoint_line(std::string& line, std::size_t index, const types::BreakpointPair& pair,
                            std::string_view read_name);

void append_mapqs(std::string& out, const util::SharedList<std::uint8_t>& mapqs);
void append_identities(std::string& out, const util::SharedList<float>& identities);

}  // namespace detail

}  // namespace tessaly::bam_scanner
