/*
 * Turns each ArgumentDefinition into a CLI11 option and reads the parsed values back into typed
 * fields. add_argument registers an option under its short and long names, and use_long_help may
 * then replace its help text. After CLI11 parses, each read_argument overload finds the option
 * again by its long name (else its short name, or the id for positionals) and converts its value.
 * A read returns an empty ReadFailure on success, else the message to report; an argument missing
 * from the command throws logic_error instead.
 */
#include "cli/argument_definitions.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "cli/value_conversion.hpp"
#include "util/number_format.hpp"

namespace tessaly::cli {

// Defaults as shown in help: booleans as "true" or "false", floating values through display_float.
std::string render_default(bool value) { return value ? "true" : "false"; }
std::string render_default(float value) { return util::display_float(value); }
std::string render_default(double value) { return util::display_float(value); }

}  // namespace tessaly::cli

namespace tessaly::cli::detail {

namespace {

// The most occurrences a counted flag reports, which is also the largest value a std::uint8_t
// holds.
constexpr std::size_t COUNT_LIMIT = 255;

// The CLI11 name list of an argument: "-t,--threads", "-b", "--profile" or,
// for the positional inputs, the id.
std::string cli11_names(const ArgumentDefinition& d) {
    if (d.kind == ArgumentKind::Positional) return std::string(d.id);
    std::string names;
    if (!d.short_name.empty()) names = fmt::format("-{}", d.short_name);
    if (!d.long_name.empty()) {
        if (!names.empty()) names += ',';
        names += fmt::format("--{}", d.long_name);
    }
    return names;
}

// One name under which CLI11 finds the argument again.
std::string lookup_name(const ArgumentDefinition& d) {
    if (d.kind == ArgumentKind::Positional) return std::string(d.id);
    if (!d.long_name.empty()) return fmt::format("--{}", d.long_name);
    return fmt::format("-{}", d.short_name);
}

// How the argument is written in messages: "--threads <THREADS>".
std::string display_name(const ArgumentDefinition& d) {
    // Positional inputs read as "[VALUE]..." with their value name; flags and counts show no
    // value.
    if (d.kind == ArgumentKind::Positional) return fmt::format("[{}]...", d.value_name);
    const std::string name = !d.long_name.empty() ? fmt::format("--{}", d.long_name) : fmt::format("-{}", d.short_name);
    if (d.kind == ArgumentKind::Flag || d.kind == ArgumentKind::Count) return name;
    return fmt::format("{} <{}>", name, d.value_name);
}

const CLI::Option& option_of(const CLI::App& command, const ArgumentDefinition& d) {
    const CLI::Option* option = command.get_option_no_throw(lookup_name(d));
    if (option == nullptr) {
        // Reached by an argument that was never added to this command; it is thrown rather than
        // reported as bad input.
        throw std::logic_error(fmt::format("argument {} is not defined on {}", d.id, command.get_name()));
    }
    return *option;
}

std::string missing_message(const ArgumentDefinition& d) {
    return fmt::format("The following required argument was not provided: {}", d.id);
}

template <class T>
ReadFailure convert(const ArgumentDefinition& d, const std::string& text, T& out) {
    std::string reason;
    // On failure the message names the argument as display_name writes it, for example "invalid
    // value 'x' for '--threads <THREADS>': ...".
    if (parse_value(text, out, reason)) return std::nullopt;
    return fmt::format("invalid value '{}' for '{}': {}", util::display_path(std::filesystem::path(text)),
                       display_name(d), reason);
}

// The value of a single-valued argument: the one given, else its default.
template <class T>
ReadFailure read_single(const CLI::App& command, const ArgumentDefinition& d, T& out) {
    const auto& given = option_of(command, d).results();
    // Given more than once, the last value wins; an empty default_text counts as no default, so
    // the argument is then reported as missing.
    if (!given.empty()) return convert(d, given.back(), out);
    if (!d.default_text.empty()) return convert(d, d.default_text, out);
    return missing_message(d);
}

}  // namespace

void add_argument(CLI::App& command, const ArgumentDefinition& d) {
    CLI::Option* option = nullptr;
    switch (d.kind) {
        case ArgumentKind::Set:
            option = command.add_option(cli11_names(d));
            break;
        case ArgumentKind::Append:
            // TakeAll keeps every occurrence instead of one.
            option = command.add_option(cli11_names(d))->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            break;
        case ArgumentKind::Positional:
            // The positional inputs take any number of values, all kept.
            option = command.add_option(cli11_names(d))
                         ->expected(CLI::detail::expected_max_vector_size)
                         ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            break;
        case ArgumentKind::Flag:
        case ArgumentKind::Count:
            // "--flag=value" would let a value switch a flag off; flags take none.
            option = command.add_flag(cli11_names(d))->disable_flag_override();
            break;
    }
    option->description(d.help);
    option->type_name(std::string(d.value_name));
    // default_str only shows the default in help; read_single applies default_text itself.
    if (!d.default_text.empty()) option->default_str(d.default_text);
    if (d.marks.required) option->required();
    // An empty group hides the option from help while it still parses.
    if (d.marks.hidden) option->group("");
    // CLI11 otherwise goes on reading options after the first input.
    if (d.marks.trailing) command.positionals_at_end();
}

void use_long_help(CLI::App& command, const ArgumentDefinition& d) {
    // Without a long help, the short one set by add_argument stays; the option must already be
    // added, since get_option throws otherwise.
    if (d.long_help.empty()) return;
    command.get_option(lookup_name(d))->description(d.long_help);
}

// Input names: any bytes, like every path. An empty one is kept too: it is
// refused when it is opened, as a file that does not exist.
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d,
                          std::vector<std::filesystem::path>& out) {
    // Each occurrence becomes one path, in command-line order, replacing what out held.
    out.clear();
    for (const std::string& value : option_of(command, d).results()) out.emplace_back(value);
    return std::nullopt;
}

ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d,
                          std::optional<std::vector<std::filesystem::path>>& out) {
    // Never given leaves out empty, so absence can be told apart from values given.
    if (option_of(command, d).count() == 0) {
        out.reset();
        return std::nullopt;
    }
    return read_argument(command, d, out.emplace());
}

ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::filesystem::path& out) {
    return read_single(command, d, out);
}
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::string& out) {
    return read_single(command, d, out);
}
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::uint64_t& out) {
    return read_single(command, d, out);
}
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::int64_t& out) {
    return read_single(command, d, out);
}
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::int32_t& out) {
    return read_single(command, d, out);
}
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, double& out) {
    return read_single(command, d, out);
}
ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, float& out) {
    return read_single(command, d, out);
}

ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::optional<std::int32_t>& out) {
    // out is engaged before the read, and then holds the given value or the default.
    return read_single(command, d, out.emplace());
}

ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, bool& out) {
    // A flag is true when it is given at least once.
    out = option_of(command, d).count() > 0;
    return std::nullopt;
}

ReadFailure read_argument(const CLI::App& command, const ArgumentDefinition& d, std::uint8_t& out) {
    // Each occurrence counts once: three give 3, three hundred give 255.
    out = static_cast<std::uint8_t>(std::min(option_of(command, d).count(), COUNT_LIMIT));
    return std::nullopt;
}

}  // namespace tessaly::cli::detail
