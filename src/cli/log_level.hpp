#pragma once
// The log level of a run: from the number of -v given, or else from the
// --log-level text.

#include <cstdint>
#include <string_view>

#include "logging/logger.hpp"

namespace tessaly::cli {

enum class LevelNameMatch {
    AnyCase,  // `discover`: the text is lower-cased first
    Exact,    // `gff-cache`: the text must be a lower-case name
};

// -v gives info, -vv debug, three or more trace; without -v the level named
// by `log_level` ("error", "warn", "info", "debug", "trace"). An unknown name
// stops with the message naming it (lower-cased when matching any case).
[[nodiscard]] logging::Level resolve_log_level(std::uint8_t verbosity, std::string_view log_level,
                                               LevelNameMatch match);

}  // namespace tessaly::cli
