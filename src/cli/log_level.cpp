/*
 * Turns the -v count and the --log-level text into a logger level. A non-zero count always wins
 * over the text; otherwise the text must equal one of the five lower-case names in LEVEL_NAMES,
 * after lower-casing when any case is allowed.
 */
#include "cli/log_level.hpp"

#include <fmt/format.h>

#include <array>
#include <string>
#include <utility>

#include "cli/text_case.hpp"
#include "util/stop.hpp"

namespace tessaly::cli {

namespace {

using logging::Level;

constexpr std::array<std::pair<std::string_view, Level>, 5> LEVEL_NAMES = {{
    {"error", Level::Error},
    {"warn", Level::Warn},
    {"info", Level::Info},
    {"debug", Level::Debug},
    {"trace", Level::Trace},
}};

}  // namespace

Level resolve_log_level(std::uint8_t verbosity, std::string_view log_level, LevelNameMatch match) {
    switch (verbosity) {
        case 0:
            break;
        case 1:
            return Level::Info;
        case 2:
            return Level::Debug;
        default:
            // Every count from 3 up to 255 gives trace.
            return Level::Trace;
    }
    // With Exact matching the text is kept as given, so "INFO" is rejected there but accepted
    // under AnyCase.
    const std::string name = match == LevelNameMatch::AnyCase ? to_lower(log_level) : std::string(log_level);
    for (const auto& [known, level] : LEVEL_NAMES) {
        if (name == known) return level;
    }
    // Reached only when no name matched; the message shows the compared text, so under AnyCase it
    // is the lower-cased form.
    util::stop(fmt::format("Log level {} unexpected. Valid parameters: error, warn, info, debug, trace.", name));
}

}  // namespace tessaly::cli
