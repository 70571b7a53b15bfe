#pragma once
// Each command-line argument is described once: spelling, value name,
// default, kind, marks, help texts and the record field it fills. From that
// table come the options on the CLI11 command, the conversion of the parse
// result into the record, the long help and the record's debug form.
//
// A subcommand's record provides its table by specialising `argument_table`;
// `define_arguments<Record>` and `from_arguments<Record>` then do the rest.

#include <CLI/App.hpp>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/debug_form.hpp"

namespace tessaly::cli {

enum class ArgumentKind {
    Set,         // one value per occurrence, at most one occurrence
    Append,      // one value per occurrence, occurrences collected in order
    Positional,  // the inputs: one or more values without an option name
    Flag,        // no value; present means true
    Count,       // no value; each occurrence adds one, up to 255
};

struct ArgumentMarks {
    bool required = false;  // must be given; a default does not satisfy it
    bool hidden = false;    // accepted but not listed in the help
    bool global = false;    // would pass to nested subcommands (there are none)
    bool trailing = false;  // every word after the first value is a value too
};

// The part of an argument's description that does not depend on its record.
struct ArgumentDefinition {
    std::string_view id = {};          // the field name
    std::string_view short_name = {};  // "t" for -t, or empty
    std::string_view long_name = {};   // "threads" for --threads, or empty
    std::string_view value_name = {};
    std::string default_text = {};  // empty: none (flags and counts have their kind's)
    ArgumentKind kind = ArgumentKind::Set;
    ArgumentMarks marks = {};
    std::string help = {};       // the short help, and the long one unless given below
    std::string long_help = {};  // empty: same as `help`
};

template <class Record>
using FieldOf = std::variant<std::optional<std::vector<std::filesystem::path>> Record::*,
                             std::vector<std::filesystem::path> Record::*, std::filesystem::path Record::*,
                             std::string Record::*, std::uint64_t Record::*, std::int64_t Record::*,
                             std::int32_t Record::*, std::optional<std::int32_t> Record::*, double Record::*,
                             float Record::*, bool Record::*, std::uint8_t Record::*>;

template <class Record>
struct Argument {
    ArgumentDefinition definition;
    FieldOf<Record> field;
};

// The arguments of `Record`'s subcommand in declaration order (specialised
// next to each record's table).
template <class Record>
std::span<const Argument<Record>> argument_table();

// The text of a typed default, as the help shows it and the conversion reads
// it back: "false", "0.93", "10" (no fraction when there is none).
[[nodiscard]] std::string render_default(bool value);
[[nodiscard]] std::string render_default(float value);
[[nodiscard]] std::string render_default(double value);
template <std::integral I>
requires(!std::same_as<I, bool>) [[nodiscard]] std::string render_default(I value) { return std::to_string(value); }

// A conversion of the parse result that failed: the parser's usage error.
struct UsageError {
    std::string message;
};

template <class Record>
using Converted = std::variant<Record, UsageError>;

namespace detail {

void add_argument(CLI::App& command, const ArgumentDefinition& definition);
void use_long_help(CLI::App& command, const ArgumentDefinition& definition);

// Reads the argument's values from the parse result into `out`; returns the
// usage error's message when a value does not convert.
using ReadFailure = std::optional<std::string>;
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d,
                          std::optional<std::vector<std::filesystem::path>>& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d,
                          std::vector<std::filesystem::path>& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::filesystem::path& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::string& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::uint64_t& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::int64_t& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::int32_t& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::optional<std::int32_t>& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, double& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, float& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, bool& out);
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::uint8_t& out);

}  // namespace detail

// Puts `Record`'s arguments on `command`, in declaration order.
template <class Record>
CLI::App& define_arguments(CLI::App& command) {
    for (const Argument<Record>& argument : argument_table<Record>()) {
        detail::add_argument(command, argument.definition);
    }
    return command;
}

// Fills a `Record` from `command`'s part of the parse result, field by field
// in declaration order; defaults are converted as if they had been typed.
template <class Record>
[[nodiscard]] Converted<Record> from_arguments(const CLI::App& command) {
    Record record{};
    for (const Argument<Record>& argument : argument_table<Record>()) {
        detail::ReadFailure failure =
            std::visit([&](auto member) { return detail::read_argument(command, argument.definition, record.*member); },
                       argument.field);
        if (failure) return UsageError{std::move(*failure)};
    }
    return record;
}

// Switches `command`'s options to their long help texts.
template <class Record>
void use_long_help(CLI::App& command) {
    for (const Argument<Record>& argument : argument_table<Record>()) {
        detail::use_long_help(command, argument.definition);
    }
}

// The debug form of a record: its fields in declaration order.
template <class Record>
void debug_append_fields(std::string& out, std::string_view name, const Record& record) {
    util::DebugRecord debug(out, name);
    for (const Argument<Record>& argument : argument_table<Record>()) {
        std::visit([&](auto member) { debug.field(argument.definition.id, record.*member); }, argument.field);
    }
    debug.finish();
}

}  // namespace tessaly::cli
