/*
 * Builds the program's command tree on CLI11 and turns the process arguments into a GlobalCLI
 * holding the chosen subcommand's settings. parse_command_line builds the tree and lets CLI11
 * parse. CLI11's help, version and parse-error exceptions go to helpers that write a text and end
 * the process, so only a successful discover or gff-cache parse returns. Conversion into Settings
 * or GFFSettings goes through the argument tables, and a failed conversion ends the process like
 * any other usage error. Usage lines name a command by its path from the top, built by
 * selected_command.
 */
#include "cli/command_line.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <vector>

// All of CLI11: the App refers to its configuration-file support, which only
// this header brings in.
#include <CLI/CLI.hpp>

#include "cli/command_names.hpp"
#include "cli/discover_arguments.hpp"
#include "cli/gff_arguments.hpp"
#include "cli/help_format.hpp"
#include "cli/log_level_help.hpp"
#include "util/os_error.hpp"
#include "util/stop.hpp"
#include "util/version.hpp"

namespace tessaly::cli {

namespace {

void add_version_flag(CLI::App& command) {
    // Each command gets its own flag, so the text carries that command's name: `-V` after
    // `discover` prints "discover" and the program version.
    command.set_version_flag("-V,--version", fmt::format("{} {}", command.get_name(), util::program_version()),
                             "Print version");
}

// A command together with how usage lines name it ("tessaly discover").
struct CommandPath {
    CLI::App* command;
    std::string name;
};

// The deepest subcommand that the parse selected, or the top command.
CommandPath selected_command(CLI::App& top) {
    CommandPath path{&top, top.get_name()};
    // Without a filter, CLI11 lists only the subcommands the parse selected; at most one is
    // allowed per level, so following the first descends to the deepest, giving e.g. "tessaly
    // discover".
    while (!path.command->get_subcommands().empty()) {
        path.command = path.command->get_subcommands().front();
        path.name += fmt::format(" {}", path.command->get_name());
    }
    return path;
}

void write_to(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// Writes `text` on `stream` and ends the process with `status`. A help or
// version text that does not reach standard output in full (a full disk, a
// closed pipe) ends it with status 101 instead: a cut-short text is no success.
[[noreturn]] void exit_after_writing(std::FILE* stream, std::string_view text, util::ExitStatus status) {
    write_to(stream, text);
    // Only standard output is checked. fflush pushes buffered text out so that a failed write
    // shows before exit, and ferror also catches a failure from the fwrite before it.
    if (stream == stdout && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
        const int error = errno;
        util::print_error("Failed to write to standard output: " + util::os_error_text(error));
        util::exit_process(util::ExitStatus::Stopped);
    }
    util::exit_process(status);
}

// The help text without the spaces that the layout leaves at the end of
// empty description lines.
std::string without_trailing_spaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Before a newline goes in, the spaces just before it are dropped: "  opt  \n" becomes "
        // opt\n". Spaces after the last newline stay.
        if (c == '\n') {
            while (!out.empty() && out.back() == ' ') out.pop_back();
        }
        out += c;
    }
    return out;
}

[[noreturn]] void exit_with_help(const CommandPath& path, HelpForm form, std::FILE* stream, util::ExitStatus status) {
    CLI::App& command = *path.command;
    // Only the discover and gff-cache options have long texts to switch to; for the top command
    // and `help`, both forms give the same text.
    if (form == HelpForm::Long) {
        if (command.get_name() == DISCOVER_COMMAND) use_long_help<Settings>(command);
        if (command.get_name() == GFF_CACHE_COMMAND) use_long_help<GFFSettings>(command);
    }
    exit_after_writing(
        stream, without_trailing_spaces(HelpFormatter().make_help(&command, path.name, CLI::AppFormatMode::Normal)),
        status);
}

[[noreturn]] void exit_usage_error(const CommandPath& path, std::string_view message) {
    const std::string usage = HelpFormatter().make_usage(path.command, path.name);
    write_to(stderr, fmt::format("error: {}\n\n{}\nFor more information, try '--help'.\n", message, usage));
    util::exit_process(util::ExitStatus::Usage);
}

CLI::App* subcommand_named(CLI::App& top, const std::string& name) {
    // A filter accepting everything makes CLI11 return every declared subcommand, not only the
    // selected ones, so `help discover` finds discover although the parse chose `help`.
    for (CLI::App* subcommand : top.get_subcommands([](const CLI::App*) { return true; })) {
        if (subcommand->get_name() == name) return subcommand;
    }
    return nullptr;
}

// `help` alone shows the top command's help; `help NAME` that of NAME.
[[noreturn]] void run_help_command(CLI::App& top, const CLI::App& help) {
    // `help` is a prefix command, so every word after it stays unparsed and lands here.
    const std::vector<std::string> names = help.remaining();
    if (names.empty()) exit_with_help({&top, top.get_name()}, HelpForm::Long, stdout, util::ExitStatus::Success);
    CLI::App* named = subcommand_named(top, names.front());
    // A second name is an error too; the message names the word that doesn't fit: `help nope`
    // names "nope", `help discover extra` names "extra".
    if (named == nullptr || names.size() > 1) {
        const std::string& unknown = named == nullptr ? names.front() : names[1];
        exit_usage_error({&top, top.get_name()}, fmt::format("unrecognized subcommand '{}'", unknown));
    }
    exit_with_help({named, fmt::format("{} {}", top.get_name(), named->get_name())}, HelpForm::Long, stdout,
                   util::ExitStatus::Success);
}

template <class Record>
Record convert_or_exit(const CommandPath& path) {
    Converted<Record> converted = from_arguments<Record>(*path.command);
    if (auto* error = std::get_if<UsageError>(&converted)) exit_usage_error(path, error->message);
    return std::move(std::get<Record>(converted));
}

}  // namespace

std::unique_ptr<CLI::App> GlobalCLI::build_command(const std::string& program) {
    auto top = std::make_unique<CLI::App>("A tool for detecting fusion genes in aligned Orvik RNA data", program);
    // Subcommands copy these settings when they are added, so they come first.
    top->set_help_flag("-h", "Print help (see more with '--help')");
    top->set_help_all_flag("--help", "Print help (see a summary with '-h')");
    // Zero subcommands is allowed so the parse itself succeeds; parse_command_line then shows the
    // top help on standard error. One is the maximum.
    top->require_subcommand(0, 1);
    add_version_flag(*top);

    CLI::App* discover =
        top->add_subcommand(std::string(DISCOVER_COMMAND), "Identify fusion genes in aligned Orvik Tarnel data");
    define_arguments<Settings>(*discover);
    add_version_flag(*discover);

    CLI::App* gff_cache =
        top->add_subcommand(std::string(GFF_CACHE_COMMAND),
                            "Cache exonic information from a gtf/gff file in binary format for faster `tessaly "
                            "discover` invocations.");
    define_arguments<GFFSettings>(*gff_cache);
    add_version_flag(*gff_cache);

    // Every word after `help` is a subcommand name to show the help of.
    top->add_subcommand(std::string(HELP_COMMAND), "Print this message or the help of the given subcommand")
        ->prefix_command();
    return top;
}

std::string program_name(int argc, const char* const* argv) {
    std::string_view path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos && path.size() > 1) {
        path.remove_prefix(slash + 1);
    }
    return path.empty() ? "tessaly" : std::string(path);
}

GlobalCLI parse_command_line(int argc, const char* const* argv) {
    const std::unique_ptr<CLI::App> top = GlobalCLI::build_command(program_name(argc, argv));
    try {
        // CLI11 signals help and version requests by throwing types derived from CLI::ParseError,
        // so their handlers must stay before the ParseError one.
        top->parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        exit_with_help(selected_command(*top), HelpForm::Short, stdout, util::ExitStatus::Success);
    } catch (const CLI::CallForAllHelp&) {
        exit_with_help(selected_command(*top), HelpForm::Long, stdout, util::ExitStatus::Success);
    } catch (const CLI::CallForVersion& version) {
        exit_after_writing(stdout, fmt::format("{}\n", version.what()), util::ExitStatus::Success);
    } catch (const CLI::ParseError& error) {
        // The usage line is that of the deepest command the parse had selected when it failed.
        exit_usage_error(selected_command(*top), error.what());
    }

    const CommandPath chosen = selected_command(*top);
    // No subcommand given: the top command's short help, on standard error, as a usage error.
    if (chosen.command == top.get()) {
        exit_with_help(chosen, HelpForm::Short, stderr, util::ExitStatus::Usage);
    }
    const std::string& name = chosen.command->get_name();
    if (name == DISCOVER_COMMAND) {
        return {Discover{std::make_unique<Settings>(convert_or_exit<Settings>(chosen))}};
    }
    if (name == GFF_CACHE_COMMAND) return {GffCache{convert_or_exit<GFFSettings>(chosen)}};
    // run_help_command never returns; any other name falls through to the usage error below.
    if (name == HELP_COMMAND) run_help_command(*top, *chosen.command);
    exit_usage_error(chosen, fmt::format("The subcommand '{}' wasn't recognized", name));
}

}  // namespace tessaly::cli
