/*
 * Builds the --log-level help text. The names in the -v equivalence table and in the long form's
 * last line are upper-cased when asked, while the "Values" line always shows lower-case names.
 */
#include "cli/log_level_help.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tessaly::cli {

std::string log_level_help(LevelNameCase names, HelpForm form) {
    const auto name = [&](std::string level) {
        if (names == LevelNameCase::Upper) {
            std::transform(level.begin(), level.end(), level.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        }
        return level;
    };
    // With Upper names the last table row reads ` -vvv => "TRACE"`.
    std::string help = fmt::format(
        "Alternative to repeated -v/--verbose: set log level via key.\n"
        "Values: \"error\", \"warn\" (default), \"info\", \"debug\", \"trace\".\n"
        "Enabling any level higher than \"warn\" also emits verbose output, including extra "
        "output files.\n"
        "If -v/--verbose is set, this option is ignored.\n"
        "Equivalence to -v/--verbose:\n"
        "      => \"{}\"\n"
        "   -v => \"{}\"\n"
        "  -vv => \"{}\"\n"
        " -vvv => \"{}\"",
        name("warn"), name("info"), name("debug"), name("trace"));
    if (form == HelpForm::Long) {
        // Only the long form adds this line, separated by a blank line.
        help += fmt::format("\n\nThere is no equivalent to --log-level {}", name("error"));
    }
    return help;
}

}  // namespace tessaly::cli
