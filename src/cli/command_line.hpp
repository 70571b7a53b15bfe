#pragma once
// The command tree of the program and the parse of the process arguments
// into the chosen subcommand's settings.
//
// Built on CLI11; on top of it: help and version on standard output with
// status 0, every usage error on standard error with status 2, the top
// command's help on standard error with status 2 when no subcommand is given,
// `-h` for the short and `--help` for the long help, and a `help` subcommand.

#include <CLI/App.hpp>
#include <memory>
#include <string>
#include <variant>

#include "cli/settings.hpp"

namespace tessaly::cli {

struct Discover {
    std::unique_ptr<Settings> settings;
};
struct GffCache {
    GFFSettings settings;
};
using Commands = std::variant<Discover, GffCache>;

// The parse result of the top command: the chosen subcommand.
struct GlobalCLI {
    Commands command;

    // The top command with its subcommands, `discover` first; `program`
    // names the program in usage lines.
    [[nodiscard]] static std::unique_ptr<CLI::App> build_command(const std::string& program);
};

// The name of the program in usage lines: the last component of argv[0].
[[nodiscard]] std::string program_name(int argc, const char* const* argv);

// Parses the process arguments. Help, version and usage errors end the
// process here.
[[nodiscard]] GlobalCLI parse_command_line(int argc, const char* const* argv);

}  // namespace tessaly::cli
