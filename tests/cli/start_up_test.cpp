// The start-up of `discover` and its small rules: log level, letter case,
// thread count, output names and the deprecated inputs.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/log_level.hpp"
#include "cli/prepare_settings.hpp"
#include "cli/text_case.hpp"
#include "cli/value_conversion.hpp"
#include "parallel/global_pool.hpp"
#include "util/stop.hpp"

namespace tessaly::cli {
namespace {

using logging::Level;
using Paths = std::vector<std::filesystem::path>;

// The message of the stop that `body` ends with, or "" when it does not stop.
template <class Body>
std::string stop_message(Body&& body) {
    // Only util::StopError is caught; any other exception escapes and fails the calling test, so a
    // deliberate stop is told apart from a crash.
    try {
        body();
    } catch (const util::StopError& e) {
        return e.what();
    }
    // A body that finishes normally gives the empty string, so a comparison with an expected
    // message fails visibly when no stop happens.
    return "";
}

// With verbosity 0 the level comes from the name. Any nonzero verbosity ignores the name, even an
// invalid one: 1 gives Info, 2 Debug, and 3 or more, up to 255, give Trace.
TEST(LogLevel, VerbosityWinsOverTheName) {
    struct Case {
        std::uint8_t verbosity;
        std::string name;
        LevelNameMatch match;
        Level expected;
    };
    const std::vector<Case> cases = {
        {0, "error", LevelNameMatch::Exact, Level::Error},   {0, "trace", LevelNameMatch::Exact, Level::Trace},
        {0, "INFO", LevelNameMatch::AnyCase, Level::Info},   {0, "WaRn", LevelNameMatch::AnyCase, Level::Warn},
        {1, "nonsense", LevelNameMatch::Exact, Level::Info}, {2, "nonsense", LevelNameMatch::AnyCase, Level::Debug},
        {3, "error", LevelNameMatch::AnyCase, Level::Trace}, {255, "error", LevelNameMatch::Exact, Level::Trace},
    };
    // The name is streamed as the failure label so that a failing row can be found.
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_log_level(c.verbosity, c.name, c.match), c.expected) << c.name;
    }
}

// Under AnyCase the message shows the name lower-cased, so "Nonsense" is reported as "nonsense".
// Under Exact it shows the text as given, and "INFO" is refused although AnyCase accepts it. An
// empty name still yields the prefix with its trailing space.
TEST(LogLevel, UnknownNamesStopNamingTheText) {
    // Every message is "Log level ", then the name as reported, then this shared list of accepted
    // names.
    const std::string tail = " unexpected. Valid parameters: error, warn, info, debug, trace.";
    EXPECT_EQ(stop_message([] { (void)resolve_log_level(0, "Nonsense", LevelNameMatch::AnyCase); }),
              "Log level nonsense" + tail);
    EXPECT_EQ(stop_message([] { (void)resolve_log_level(0, "INFO", LevelNameMatch::Exact); }), "Log level INFO" + tail);
    EXPECT_EQ(stop_message([] { (void)resolve_log_level(0, "", LevelNameMatch::Exact); }), "Log level " + tail);
}

// The cases check full Unicode case mapping rather than byte-wise ASCII. A mapping can change the
// number of letters, as the ß and ligature rows do on the way up. Bytes that are not valid UTF-8
// pass through unchanged while the letters around them are still mapped.
TEST(TextCase, UnicodeCaseMappings) {
    struct Case {
        std::string text;
        std::string lower;
        std::string upper;
    };
    const std::vector<Case> cases = {
        {"Info", "info", "INFO"},
        {"\xC3\x80"
         "b\xC3\x89",
         "\xC3\xA0"
         "b\xC3\xA9",
         "\xC3\x80"
         "B\xC3\x89"},                          // ÀbÉ
        {"\xC4\xB0", "i\xCC\x87", "\xC4\xB0"},  // İ
        {"stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e",
         "STRASSE"},                                   // ß
        {"\xEF\xAC\x81", "\xEF\xAC\x81", "FI"},        // ﬁ ligature
        {"med\xC4\xB1um", "med\xC4\xB1um", "MEDIUM"},  // dotless ı
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
         "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"},  // final sigma
        {"a\xff"
         "b",
         "a\xff"
         "b",
         "A\xff"
         "B"},  // invalid bytes kept
    };
    // Both directions start from the same source text. The upper form is not derived from the
    // lower one, so a round trip need not give back the original, as the dotless ı row upper-cases
    // to plain MEDIUM.
    for (const auto& c : cases) {
        EXPECT_EQ(to_lower(c.text), c.lower) << c.text;
        EXPECT_EQ(to_upper(c.text), c.upper) << c.text;
    }
}

// The text is upper-cased before it is checked against LOW, MEDIUM and HIGH, so the stop message
// shows the upper-cased form. Nothing is trimmed, so " low" fails and is reported as " LOW".
TEST(FusionQuality, UpperCasedAndChecked) {
    EXPECT_EQ(detail::normalise_fusion_quality("low"), "LOW");
    EXPECT_EQ(detail::normalise_fusion_quality("Medium"), "MEDIUM");
    EXPECT_EQ(detail::normalise_fusion_quality("high"), "HIGH");
    const std::string prefix = "Unexpected fusion quality threshold. Expected LOW, MEDIUM, or HIGH. Found ";
    EXPECT_EQ(stop_message([] { (void)detail::normalise_fusion_quality("foo"); }), prefix + "FOO");
    EXPECT_EQ(stop_message([] { (void)detail::normalise_fusion_quality(" low"); }), prefix + " LOW");
}

// apply_emit_all leaves the record alone while emit_all_breakpoints is false. Once the flag is set
// it turns on readthrough, overlapping and novel-exon output and clears disable_sense_antisense,
// so the flag must be set before the call.
TEST(EmitAll, FansOutOverTheOtherEmitFlags) {
    Settings s;
    s.disable_sense_antisense = true;
    detail::apply_emit_all(s);
    EXPECT_FALSE(s.emit_readthrough || s.emit_overlapping || s.emit_novel_exons);
    EXPECT_TRUE(s.disable_sense_antisense);  // untouched without -w
    // The second call on the same record shows that the flag is read afresh on each call.
    s.emit_all_breakpoints = true;
    detail::apply_emit_all(s);
    EXPECT_TRUE(s.emit_readthrough && s.emit_overlapping && s.emit_novel_exons);
    EXPECT_FALSE(s.disable_sense_antisense);
}

// Zero asks for automatic sizing; any other count is returned unchanged, as 3 shows.
TEST(ThreadCount, ZeroMeansTheAvailableProcessors) {
    EXPECT_GE(available_processors(), 1u);
    EXPECT_EQ(detail::resolve_thread_count(0), available_processors());
    EXPECT_EQ(detail::resolve_thread_count(3), 3u);
}

// The prefix and a dot go before both default names. A trailing slash is dropped, so "out/" gives
// "out.". "*" means no prefix at all. "." and "/" are used as they are, followed by the dot. A
// breakpoint name other than breakpoints.bed, such as my.bed, is kept as given, while the
// unannotated name still takes the prefix. "none" is an ordinary prefix.
TEST(OutputNames, DefaultNamesFollowThePrefix) {
    struct Case {
        std::string prefix;
        std::string breakpoint_bed;
        std::string expected_breakpoints;
        std::string expected_unannotated;
    };
    const std::vector<Case> cases = {
        {"out/sample", "breakpoints.bed", "out/sample.breakpoints.bed", "out/sample.unannotated.bed"},
        {"out/", "breakpoints.bed", "out.breakpoints.bed", "out.unannotated.bed"},
        {".", "breakpoints.bed", "..breakpoints.bed", "..unannotated.bed"},
        {"/", "breakpoints.bed", "/.breakpoints.bed", "/.unannotated.bed"},
        {"*", "breakpoints.bed", "breakpoints.bed", "unannotated.bed"},
        {"out/s", "my.bed", "my.bed", "out/s.unannotated.bed"},
        {"none", "breakpoints.bed", "none.breakpoints.bed", "none.unannotated.bed"},
    };
    for (const auto& c : cases) {
        Settings s;
        s.output_prefix = c.prefix;
        s.breakpoint_bed = c.breakpoint_bed;
        // The unannotated name is the same in every row, so only the prefix varies its result.
        s.unannotated_bed = "unannotated.bed";
        detail::derive_output_names(s);
        // native() compares the raw path text, so any change in separator handling shows here.
        EXPECT_EQ(s.breakpoint_bed.native(), c.expected_breakpoints) << c.prefix;
        EXPECT_EQ(s.unannotated_bed.native(), c.expected_unannotated) << c.prefix;
    }
}

// Both the prefix and the breakpoint name are checked for valid UTF-8. Only the phrase is matched,
// so the rest of the message may change.
TEST(OutputNames, NamesThatAreNotTextStop) {
    Settings bad_prefix;
    bad_prefix.output_prefix = "out\xff";
    EXPECT_NE(stop_message([&] { detail::derive_output_names(bad_prefix); }).find("not valid UTF-8"),
              std::string::npos);
    Settings bad_name;
    bad_name.output_prefix = "out";
    bad_name.breakpoint_bed = "b\xff.bed";
    EXPECT_NE(stop_message([&] { detail::derive_output_names(bad_name); }).find("not valid UTF-8"), std::string::npos);
}

// The extra inputs are appended after the positional ones in their given order, and the list is
// left engaged but empty. An unset list stays unset, so "option given" and "option absent" remain
// distinguishable.
TEST(AdditionalBams, AppendedAfterThePositionalInputs) {
    Settings s;
    s.bam_fn = {"x.bam"};
    s.additional_bams = Paths{"a.bam", "b.bam"};
    detail::merge_additional_bams(s);
    EXPECT_EQ(s.bam_fn, (Paths{"x.bam", "a.bam", "b.bam"}));
    ASSERT_TRUE(s.additional_bams.has_value());
    EXPECT_TRUE(s.additional_bams->empty());

    Settings none;
    none.bam_fn = {"x.bam"};
    detail::merge_additional_bams(none);
    EXPECT_EQ(none.bam_fn, Paths{"x.bam"});
    EXPECT_FALSE(none.additional_bams.has_value());
}

// Floating types accept a leading plus, the word inf, and overflow to infinity. The unsigned
// 64-bit type takes up to 2^64 − 1 and refuses 2^64. Integers refuse surrounding spaces, empty
// text, "+-", hex and exponents, and the unsigned type refuses even "-0".
TEST(ValueConversion, NumbersAreDecimalAndRoundedToTheirType) {
    std::string reason;
    double d = 0;
    EXPECT_TRUE(parse_value("1e400", d, reason));
    EXPECT_TRUE(std::isinf(d));
    EXPECT_TRUE(parse_value("+2.5", d, reason));
    EXPECT_EQ(d, 2.5);
    EXPECT_TRUE(parse_value("inf", d, reason));
    float f = 0;
    // Parsing into float rounds to float, so the result matches the 0.93f literal exactly.
    EXPECT_TRUE(parse_value("0.93", f, reason));
    EXPECT_EQ(f, 0.93f);
    std::uint64_t u = 0;
    EXPECT_TRUE(parse_value("18446744073709551615", u, reason));
    EXPECT_FALSE(parse_value("18446744073709551616", u, reason));
    for (const char* text : {" 5", "5 ", "", "-0", "0x5", "+-5", "5e2"}) {
        EXPECT_FALSE(parse_value(text, u, reason)) << text;
    }
    std::int64_t i = 0;
    // The lowest int64 value parses, although its magnitude alone does not fit in int64.
    EXPECT_TRUE(parse_value("-9223372036854775808", i, reason));
    EXPECT_TRUE(parse_value("+7", i, reason));
    EXPECT_EQ(i, 7);
}

// prepare_settings runs the steps above on one record and returns it completed, together with the
// resolved log level. The unset thread count becomes the processor count, the quality is
// upper-cased, emit-all fans out, the names take the prefix and the extra BAMs are merged.
TEST(PrepareSettings, CompletesTheRecord) {
    Settings s;
    s.reference_gtf_fn = "genes.gtf";
    s.output_prefix = "out/s";
    s.breakpoint_bed = "breakpoints.bed";
    s.unannotated_bed = "unannotated.bed";
    s.min_fusion_quality = "low";
    s.log_level = "warn";
    s.emit_all_breakpoints = true;
    s.disable_sense_antisense = true;
    s.bam_fn = {"x.bam"};
    s.additional_bams = Paths{"a.bam"};
    // The structured binding takes the completed record and the level from the returned result.
    const auto [done, level] = prepare_settings(s);
    EXPECT_EQ(done.threads, available_processors());
    EXPECT_EQ(level, Level::Warn);
    EXPECT_EQ(done.min_fusion_quality, "LOW");
    EXPECT_TRUE(done.emit_readthrough);
    EXPECT_FALSE(done.disable_sense_antisense);
    EXPECT_EQ(done.breakpoint_bed, "out/s.breakpoints.bed");
    EXPECT_EQ(done.unannotated_bed, "out/s.unannotated.bed");
    EXPECT_EQ(done.bam_fn, (Paths{"x.bam", "a.bam"}));
    // Still present, so that the run can warn about the deprecated option.
    ASSERT_TRUE(done.additional_bams.has_value());
    EXPECT_TRUE(done.additional_bams->empty());
    // Nothing outside the record: the pool is the run's to build.
    EXPECT_EQ(parallel::global_pool_threads(), 0U);
}

// A nonzero thread count passes through. The record completes with just a prefix, a valid quality
// and a valid level name, without a GTF or BAM inputs.
TEST(PrepareSettings, KeepsAGivenThreadCount) {
    Settings s;
    s.output_prefix = "o";
    s.min_fusion_quality = "MEDIUM";
    s.log_level = "error";
    s.threads = 3;
    EXPECT_EQ(prepare_settings(s).settings.threads, 3U);
}

}  // namespace
}  // namespace tessaly::cli
