#pragma once
// The process-wide logger: one line per record on standard error,
//   [2026-12-14T09:19:26.123Z INFO  tessaly::cli] message
// filtered by a default level and per-module directives.
//
// Every source file that logs defines its target in an unnamed namespace:
//   namespace { constexpr std::string_view LOG_TARGET = "tessaly::cli"; }
// and logs with TLOG_INFO("format {}", value). A record's arguments are
// evaluated only when its level is enabled for that target.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace tessaly::logging {

// From least to most verbose; `Off` lets nothing through.
enum class Level : std::uint8_t { Off = 0, Error, Warn, Info, Debug, Trace };

// "ERROR", "WARN", ... as printed in records.
std::string_view level_label(Level level);
// "Error", "Warn", ... as printed in debug forms.
std::string_view level_debug_name(Level level);

// Starts the logger: reads the filter directives from TESSALY_LOG and the
// colour choice from TESSALY_LOG_STYLE ("auto", "always", "never"); `level`
// replaces the default level of the directives, while their per-module
// levels stay in force. Call once, before other threads log.
void start(Level level);

// True when a record of `level` for `target` would be written.
bool enabled(Level level, std::string_view target);

// Writes one record (no filtering; use the macros).
void write(Level level, std::string_view target, std::string_view message);

namespace detail {
// Parsed TESSALY_LOG directives, exposed for tests.
struct Directive {
    std::string module;  // empty for the default level
    Level level;
};
struct Filter {
    Level default_level = Level::Error;
    std::vector<Directive> modules;  // longest module first
};
Filter parse_filter(std::string_view spec);
Level level_for(const Filter& filter, std::string_view target);
// Lays out one record; `timestamp` is the RFC 3339 text, `colour` adds ANSI styles.
std::string format_record(std::string_view timestamp, Level level, std::string_view target, std::string_view message,
                          bool colour);
std::string utc_timestamp_now();
}  // namespace detail

}  // namespace tessaly::logging

#define TLOG_AT(level, ...)                                                           \
    do {                                                                              \
        if (::tessaly::logging::enabled(level, LOG_TARGET))                           \
            ::tessaly::logging::write(level, LOG_TARGET, ::fmt::format(__VA_ARGS__)); \
    } while (false)

#define TLOG_ERROR(...) TLOG_AT(::tessaly::logging::Level::Error, __VA_ARGS__)
#define TLOG_WARN(...) TLOG_AT(::tessaly::logging::Level::Warn, __VA_ARGS__)
#define TLOG_INFO(...) TLOG_AT(::tessaly::logging::Level::Info, __VA_ARGS__)
#define TLOG_DEBUG(...) TLOG_AT(::tessaly::logging::Level::Debug, __VA_ARGS__)
#define TLOG_TRACE(...) TLOG_AT(::tessaly::logging::Level::Trace, __VA_ARGS__)
