/*
 * Builds the events file header as one string. The long output_header writes a version line, then
 * sample and read-type lines when the read group has them, then time and command lines. Next come
 * one line per INFO key and one per EXTRA key from the constant tables, and last the column line.
 * The short overload reads the clock and the process arguments and hands them to the long one,
 * which can also be called with fixed values. The detail helpers format single values: the read
 * type, the UTC time and the command line with arguments resolved to absolute paths.
 */
#include "header/output_header.hpp"

#include <stdlib.h>

#include <iterator>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "util/process_arguments.hpp"
#include "util/version.hpp"

namespace tessaly::header {

namespace {

// One key of the event lines' INFO or EXTRA column.
struct KeyDescription {
    std::string_view id;
    std::string_view number;
    std::string_view type;
    std::string_view description;
};

// Each entry becomes one ##INFO line, in table order; Number is a count such as "1" or "2", or
// "List".
constexpr KeyDescription INFO_KEYS[] = {
    {"RC", "1", "Int", "Number of reads supporting breakpoints"},
    {"XC", "1", "Int", "Transcript support for fusion breakpoint"},
    {"TC", "1", "Int", "Transcript counts for listed genes"},
    {"MD", "1", "Float", "Mean breakpoint variability (bp)"},
    {"GN", "List", "String",
     "Gene names in breakpoint cluster from reference GTF. Segments not matching known genes are annotated as "
     "\"N/A\"."},
    {"GI", "List", "String",
     "Gene IDs from reference GTF. Segments not matching known genes are annotated as \"N/A\"."},
    {"GC", "List", "Int", "Read support counts per gene name"},
    {"CL", "1", "String", "Annotation of alignment classes [Fusion, ReadThrough, Unannotated, or SenseAntisense]"},
    {"MQ", "2", "Float",
     "Phred-encoded mean map qualities for source and sink breakpoints, respectively; averaged in error "
     "probability space, not phred scores"},
    {"MI", "2", "Float", "Mean alignment identity for the source and sink breakpoints, respectively"},
    {"SA", "2", "Int", "Supplemental alignment counts for the source and sink"},
    {"BP", "1", "Int", "Number of breakpoint pairs in cluster"},
    {"EX", "2", "Int", "Counts of exonic breakpoints for the source and sink"},
    {"IN", "2", "Int", "Counts of intronic breakpoints for the source and sink"},
    {"AC", "List", "String", "Annotation of all breakpoints supported by reads in this cluster."},
};

constexpr KeyDescription EXTRA_KEYS[] = {
    {"RN", "List", "String", "Names of reads contributing support"},
    {"ON", "List", "String", "Names of reads contributing support if read clustering was used"},
    {"CB", "List", "String", "Single cell barcodes contributing support"},
};

// Twelve tab-separated column names, written after every key line.
constexpr std::string_view COLUMN_LINE =
    "#chr1\tstart1\tend1\tchr2\tstart2\tend2\tid\tscore\tstrand1\tstrand2\tinfo\textra";

// ##<kind>=<ID=..,Number=..,Type=..,Description="..">; the description's own
// double quotes stay as they are.
void append_key_lines(std::string& out, std::string_view kind, const auto& keys) {
    // The auto parameter lets one body take either table, although the two arrays differ in
    // length.
    for (const KeyDescription& key : keys) {
        // E.g. the RC entry gives ##INFO=<ID=RC,Number=1,Type=Int,Description="Number of reads
        // supporting breakpoints">.
        fmt::format_to(std::back_inserter(out), "##{}=<ID={},Number={},Type={},Description=\"{}\">\n", kind, key.id,
                       key.number, key.type, key.description);
    }
}

// The absolute path that `argument` names, or nothing when it names none.
std::optional<std::string> resolved_path(const std::string& argument) {
    // realpath with a null buffer allocates its result, so the unique_ptr releases it with free; a
    // null result, for a path that cannot be resolved, gives nullopt.
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(argument.c_str(), nullptr), &::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace

namespace detail {

std::string_view read_type(std::string_view description) {
    // Without the marker the description comes back whole, e.g. "ONT" stays "ONT".
    if (description.find("READTYPE=") == std::string_view::npos) return description;
    // E.g. "READTYPE=CCS" gives after = "CCS"; it has no further '=', so find returns npos and
    // substr keeps all of it.
    std::string_view after = description.substr(description.find('=') + 1);
    return after.substr(0, after.find('='));
}

std::string time_text(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<nanoseconds>(time.time_since_epoch());
    // floor, not truncation, so for times before the epoch the day is the earlier one and the time
    // of day stays non-negative.
    const auto day = floor<days>(since_epoch);
    const year_month_day date{sys_days(day)};
    const hh_mm_ss clock{floor<seconds>(since_epoch - day)};
    // The fraction of the second in nanoseconds, from 0 to 999999999, since floor<seconds> never
    // rounds up.
    const auto nanos = (since_epoch - floor<seconds>(since_epoch)).count();
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                   clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    // The empty branch gives a whole second no fraction. E.g. nanos 120500000 is not a multiple of
    // 1000000 but is one of 1000, so ".120500" is appended.
    if (nanos == 0) {
    } else if (nanos % 1'000'000 == 0) {
        fmt::format_to(std::back_inserter(text), ".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
        fmt::format_to(std::back_inserter(text), ".{:06}", nanos / 1'000);
    } else {
        fmt::format_to(std::back_inserter(text), ".{:09}", nanos);
    }
    // Z marks UTC, since system_clock counts from the UTC epoch.
    text += 'Z';
    return text;
}

std::string command_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Single spaces and no quoting, so an argument that holds a space reads as two in the
        // result.
        if (i > 0) text += ' ';
        // Bytes that are not UTF-8 (a Latin-1 folder name, say) are printed
        // as they are: the header is the wrong place to end a finished run.
        // A line end would end the header line, and what follows it would
        // read as an event.
        const std::optional<std::string> path = resolved_path(arguments[i]);
        // Resolution is tried for every argument, the program path included; one that resolves to
        // nothing is copied as given.
        for (const char c : path ? *path : arguments[i]) {
            if (c == '\n') {
                text += "\\n";
            } else if (c == '\r') {
                text += "\\r";
            } else {
                text += c;
            }
        }
    }
    return text;
}

}  // namespace detail

std::string output_header(const util::RGInfo& rg_info) {
    const auto now = std::chrono::system_clock::now();
    return output_header(rg_info, now, util::process_arguments());
}

std::string output_header(const util::RGInfo& rg_info, std::chrono::system_clock::time_point now,
                          const std::vector<std::string>& arguments) {
    const std::string command = detail::command_text(arguments);
    std::string header = fmt::format("##VERSION={}\n", util::program_version());
    // Sample and read type are left out entirely when the read group lacks them; the read type
    // passes through detail::read_type first.
    if (rg_info.sm) fmt::format_to(std::back_inserter(header), "##SAMPLE={}\n", *rg_info.sm);
    if (rg_info.ds) fmt::format_to(std::back_inserter(header), "##READTYPE={}\n", detail::read_type(*rg_info.ds));
    // The time comes from `now`, not the clock, so equal inputs give an identical header.
    fmt::format_to(std::back_inserter(header), "##TIME={}\n##COMMAND={}\n", detail::time_text(now), command);
    append_key_lines(header, "INFO", INFO_KEYS);
    append_key_lines(header, "EXTRA", EXTRA_KEYS);
    header += COLUMN_LINE;
    return header;
}

}  // namespace tessaly::header
