/*
 * Checks the logger's internal helpers: how a record is laid out, the shape of the UTC timestamp,
 * and how a filter string maps a module name to its level.
 */
#include "logging/logger.hpp"

#include <gtest/gtest.h>

namespace tessaly::logging {
namespace {

using detail::format_record;
using detail::level_for;
using detail::parse_filter;

TEST(Logger, RecordLayout) {
    // Level names are padded to five characters, so "INFO" is followed by two spaces before the
    // module. Every record ends with a newline.
    EXPECT_EQ(format_record("2026-01-02T03:04:05.006Z", Level::Info, "tessaly::cli", "hello", false),
              "[2026-01-02T03:04:05.006Z INFO  tessaly::cli] hello\n");
    // Each line of a message after the first is indented by four spaces.
    EXPECT_EQ(format_record("T", Level::Error, "tessaly", "a\nb", false), "[T ERROR tessaly] a\n    b\n");
}

TEST(Logger, TimestampIsRfc3339WithMilliseconds) {
    std::string ts = detail::utc_timestamp_now();
    ASSERT_EQ(ts.size(), 24u);
    EXPECT_EQ(ts[10], 'T');
    EXPECT_EQ(ts[19], '.');
    EXPECT_EQ(ts.back(), 'Z');
}

TEST(Logger, ModuleDirectivesApplyToTheModuleAndBelow) {
    // The unknown level in "bogus=loud" leaves the other directives in force.
    auto filter = parse_filter("warn,tessaly::annotation=trace,tessaly=info,bogus=loud");
    EXPECT_EQ(filter.default_level, Level::Warn);
    EXPECT_EQ(level_for(filter, "tessaly::annotation"), Level::Trace);
    EXPECT_EQ(level_for(filter, "tessaly::annotation::x"), Level::Trace);
    // A directive matches only at a "::" boundary, so "annotations" falls back to tessaly=info.
    EXPECT_EQ(level_for(filter, "tessaly::annotations"), Level::Info);
    EXPECT_EQ(level_for(filter, "tessaly::cli"), Level::Info);
    EXPECT_EQ(level_for(filter, "other"), Level::Warn);
    // A module name with no level turns on Trace for that module.
    EXPECT_EQ(level_for(parse_filter("tessaly::cli"), "tessaly::cli"), Level::Trace);
}

}  // namespace
}  // namespace tessaly::logging
