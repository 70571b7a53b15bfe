/*
 * Keeps the logger's state in globals. start() parses the TESSALY_LOG directives into a filter,
 * sets the default level and the colour choice, and publishes the most verbose level any target
 * can reach. enabled() first rejects records against that maximum with one atomic load. It then
 * takes the target's level from the longest matching module directive. write() lays out the record
 * with a UTC millisecond timestamp and puts it on standard error under a mutex, one whole record
 * per call.
 */
#include "logging/logger.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

namespace tessaly::logging {

namespace {

// Most verbose level any target can have; records above it are rejected
// with one relaxed load.
std::atomic<Level> g_max_level{Level::Off};
// Read by enabled() without a lock, so start() must finish before any other thread logs.
detail::Filter g_filter{Level::Off, {}};  // written once by start()
bool g_colour = false;
// Guards only the fwrite, so records from different threads do not interleave within a line.
std::mutex g_write_mutex;

// Case-insensitive: "INFO", "Info" and "info" all give Level::Info; any other word gives nothing.
std::optional<Level> parse_level(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "off") return Level::Off;
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "debug") return Level::Debug;
    if (lower == "trace") return Level::Trace;
    return std::nullopt;
}

// Strips only spaces and tabs, at both ends.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool use_colour() {
    const char* style = std::getenv("TESSALY_LOG_STYLE");
    // Unset, or any value other than "always" and "never", means auto: colour only when standard
    // error is a terminal.
    std::string_view s = style ? style : "auto";
    if (s == "always") return true;
    if (s == "never") return false;
    return isatty(STDERR_FILENO) == 1;
}

// Each record level gets its own ANSI style; Off gets none.
std::string_view level_colour(Level level) {
    switch (level) {
        case Level::Error:
            return "\x1b[31m";
        case Level::Warn:
            return "\x1b[33m";
        case Level::Info:
            return "\x1b[32m";
        case Level::Debug:
            return "\x1b[34m";
        case Level::Trace:
            return "\x1b[36m";
        case Level::Off:
            break;
    }
    return "";
}

}  // namespace

std::string_view level_label(Level level) {
    switch (level) {
        case Level::Error:
            return "ERROR";
        case Level::Warn:
            return "WARN";
        case Level::Info:
            return "INFO";
        case Level::Debug:
            return "DEBUG";
        case Level::Trace:
            return "TRACE";
        case Level::Off:
            break;
    }
    // Reached for Off and for any value outside the named levels.
    return "OFF";
}

std::string_view level_debug_name(Level level) {
    switch (level) {
        case Level::Error:
            return "Error";
        case Level::Warn:
            return "Warn";
        case Level::Info:
            return "Info";
        case Level::Debug:
            return "Debug";
        case Level::Trace:
            return "Trace";
        case Level::Off:
            break;
    }
    return "Off";
}

namespace detail {

Filter parse_filter(std::string_view spec) {
    Filter filter;
    while (!spec.empty()) {
        // Items are split at commas and trimmed; empty items, as in "info,,foo", are skipped.
        auto comma = spec.find(',');
        std::string_view item = trim(spec.substr(0, comma));
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        if (item.empty()) continue;
        auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            // A bare word is either a level (the default) or a module at trace.
            if (auto level = parse_level(item)) {
                // A later bare level overrides an earlier one.
                filter.default_level = *level;
            } else {
                filter.modules.push_back({std::string(item), Level::Trace});
            }
            continue;
        }
        std::string_view module = trim(item.substr(0, eq));
        // E.g. "foo = debug" gives {foo, Debug}; "=debug" and "foo=loud" add nothing.
        if (auto level = parse_level(trim(item.substr(eq + 1))); level && !module.empty()) {
            filter.modules.push_back({std::string(module), *level});
        }
        // Malformed directives are ignored, as a filter variable should not stop a run.
    }
    // Longest module first, so the first match in level_for is the most specific one; the sort is
    // stable, so when one module appears twice the directive written first wins.
    std::stable_sort(filter.modules.begin(), filter.modules.end(),
                     [](const Directive& a, const Directive& b) { return a.module.size() > b.module.size(); });
    return filter;
}

Level level_for(const Filter& filter, std::string_view target) {
    for (const Directive& d : filter.modules) {
        // Matches only at a path boundary: "tessaly" matches "tessaly" and "tessaly::cli" but not
        // "tessalyx".
        if (target.starts_with(d.module) &&
            (target.size() == d.module.size() || target.substr(d.module.size()).starts_with("::"))) {
            return d.level;
        }
    }
    return filter.default_level;
}

std::string format_record(std::string_view timestamp, Level level, std::string_view target, std::string_view message,
                          bool colour) {
    std::string out;
    out.reserve(timestamp.size() + target.size() + message.size() + 48);
    const std::string_view dim = colour ? "\x1b[2m" : "";
    const std::string_view reset = colour ? "\x1b[0m" : "";
    out += dim;
    out += '[';
    out += reset;
    out += timestamp;
    out += ' ';
    if (colour) out += level_colour(level);
    // Labels are padded to five characters so that the targets line up; "INFO" becomes "INFO ".
    fmt::format_to(std::back_inserter(out), "{:<5}", level_label(level));
    out += reset;
    out += ' ';
    out += target;
    out += dim;
    out += ']';
    out += reset;
    out += ' ';
    // Continuation lines are indented so a record stays recognisable.
    for (char c : message) {
        out += c;
        if (c == '\n') out += "    ";
    }
    out += '\n';
    return out;
}

std::string utc_timestamp_now() {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t secs = system_clock::to_time_t(now);
    std::tm tm{};
    // gmtime_r fills the caller's tm instead of a shared static buffer.
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

}  // namespace detail

void start(Level level) {
    const char* spec = std::getenv("TESSALY_LOG");
    detail::Filter filter = detail::parse_filter(spec ? spec : "");
    // The argument always replaces the default level, so a bare level word in TESSALY_LOG has no
    // effect; module directives keep their levels.
    filter.default_level = level;
    Level max_level = filter.default_level;
    // Levels are ordered Off < Error < ... < Trace, so max gives the most verbose level allowed
    // anywhere; e.g. default Warn with foo=trace gives Trace.
    for (const auto& d : filter.modules) max_level = std::max(max_level, d.level);
    g_filter = std::move(filter);
    g_colour = use_colour();
    // The release store pairs with the acquire load in enabled() and comes after the filter and
    // colour are stored.
    g_max_level.store(max_level, std::memory_order_release);
}

bool enabled(Level level, std::string_view target) {
    // Off is never a record level; a level above the maximum is rejected before the directive
    // search.
    if (level == Level::Off || level > g_max_level.load(std::memory_order_acquire)) return false;
    return level <= detail::level_for(g_filter, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    // Formatting happens before the lock is taken, so the mutex is held only for the write.
    std::string line = detail::format_record(detail::utc_timestamp_now(), level, target, message, g_colour);
    std::lock_guard lock(g_write_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace tessaly::logging
