/*
 * Checks how output file names are derived from a user's path. append_suffix_to_last adds a suffix
 * to the last path component, and prepend_suffix_to_extension inserts a word before a given
 * ending. events_path_for names the grouped file so it never equals its source, and ends_as_folder
 * judges a name by its text alone. Names that cannot be used raise StopError, and a last test
 * checks that mean widens floats before summing.
 */
#include "util/paths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "util/mean.hpp"
#include "util/stop.hpp"

namespace tessaly::util {
namespace {

struct NameCase {
    std::string path;
    std::string expected;
};

// Trailing slashes and a final "." are dropped and repeated slashes collapse, but ".." stays as a
// name: "." becomes "..breakpoints.bed" because the suffix is added to the dot itself.
TEST(AppendSuffixToLast, FollowsPosixComponentRules) {
    const std::vector<NameCase> cases = {
        {"sample", "sample.breakpoints.bed"},
        {"out/sample", "out/sample.breakpoints.bed"},
        {"out/sample/", "out/sample.breakpoints.bed"},
        {"out/", "out.breakpoints.bed"},
        {"/data/s", "/data/s.breakpoints.bed"},
        {"a//b", "a/b.breakpoints.bed"},
        {"./x", "./x.breakpoints.bed"},
        {".", "..breakpoints.bed"},
        {"..", "...breakpoints.bed"},
        {"a/..", "a/...breakpoints.bed"},
        {"/", "/.breakpoints.bed"},
        {"//a", "/a.breakpoints.bed"},
        {"a/b/.", "a/b.breakpoints.bed"},
        {"out//x/", "out/x.breakpoints.bed"},
        {"caf\xC3\xA9", "caf\xC3\xA9.breakpoints.bed"},
    };
    // native() compares the exact spelling, so any normalisation of slashes is part of what is
    // tested.
    for (const auto& c : cases) {
        EXPECT_EQ(append_suffix_to_last(c.path, ".breakpoints.bed").native(), c.expected) << "path " << c.path;
    }
}

// The single byte before the ending is replaced by "." plus the word plus "." ahead of the ending:
// "x_bed" gives "x.groups.bed", and "xbed" gives ".groups.bed". The ending is matched
// case-sensitively and only at the very end; otherwise the path comes back unchanged.
TEST(PrependSuffixToExtension, InsertsTheWordBeforeTheEnding) {
    const std::vector<NameCase> cases = {
        {"out/s.breakpoints.bed", "out/s.breakpoints.groups.bed"},
        {"x.bed", "x.groups.bed"},
        {".bed", ".groups.bed"},
        {"x_bed", "x.groups.bed"},
        {"xbed", ".groups.bed"},
        {"out/x.bed/", "out/x.groups.bed"},
        {"x.BED", "x.BED"},
        {"x.bed.gz", "x.bed.gz"},
        {"/", "/"},
        {"caf\xC3\xA9.bed", "caf\xC3\xA9.groups.bed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prepend_suffix_to_extension(c.path, "bed", "groups").native(), c.expected) << "path " << c.path;
    }
}

TEST(PrependSuffixToExtension, UnchangedPathKeepsItsSpelling) {
    // A changed name is normalised (see "out/x.bed/" above), but an unchanged one returns as
    // written, with its double and trailing slashes.
    EXPECT_EQ(prepend_suffix_to_extension("a//x.txt/", "bed", "groups").native(), "a//x.txt/");
}

// Names with the ending go through the insertion, and all others get ".groups.bed" appended.
// Either way the result differs from the input, even after lexical normalisation.
TEST(EventsPathFor, NeverNamesThePerBreakpointFile) {
    const std::vector<NameCase> cases = {
        {"out/s.breakpoints.bed", "out/s.breakpoints.groups.bed"},
        {"x_bed", "x.groups.bed"},
        // names without the ending get it appended to their last component
        {"out/x.txt", "out/x.txt.groups.bed"},
        {"x.BED", "x.BED.groups.bed"},
        {"x.bed.gz", "x.bed.gz.groups.bed"},
        {"out/x.txt/", "out/x.txt.groups.bed"},
        {"/dev/stdout", "/dev/stdout.groups.bed"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path events = events_path_for(c.path);
        EXPECT_EQ(events.native(), c.expected) << "path " << c.path;
        // Comparing the lexically normal forms keeps a spelling difference such as "./" or "//"
        // from hiding an equal name.
        EXPECT_NE(events.lexically_normal(), std::filesystem::path(c.path).lexically_normal());
    }
}

// Only the text decides: a trailing slash, or a last component of "." or "..", counts as a folder.
// "...", "x." and ".x" are ordinary names.
TEST(EndsAsFolder, ByTheFormOfTheNameAlone) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"out/", true},    {"out//", true}, {"out/.", true}, {"out/..", true},     {".", true},
        {"..", true},      {"/", true},     {"out", false},  {"out/x.bed", false}, {".bed", false},
        {"out/.x", false}, {"...", false},  {"x.", false},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(ends_as_folder(path), folder) << path;
}

// Empty and non-UTF-8 names must stop in both functions; the message is checked for
// append_suffix_to_last only.
TEST(OutputNames, UnusableNamesStop) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty path"},
        {"out/\xff", "not valid UTF-8"},
    };
    for (const auto& [path, message] : cases) {
        try {
            (void)append_suffix_to_last(path, ".breakpoints.bed");
            ADD_FAILURE() << "no stop for " << path;
        } catch (const StopError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        // EXPECT_THROW checks only the exception's type, not its message.
        EXPECT_THROW((void)prepend_suffix_to_extension(path, "bed", "groups"), StopError);
    }
    // No character, or a multi-byte one, before the ending: the derived name
    // would equal its source or cut a character in half.
    for (const std::string path : {"bed", "out/bed",
                                   "x\xC3\xA9"
                                   "bed"}) {
        try {
            (void)prepend_suffix_to_extension(path, "bed", "groups");
            ADD_FAILURE() << "no stop for " << path;
        } catch (const StopError& e) {
            // Only this part of the message is searched for, so text added around it does not
            // break the test.
            EXPECT_NE(std::string(e.what()).find("needs one single-byte character before the "
                                                 "ending \"bed\""),
                      std::string::npos)
                << e.what();
        }
    }
}

// 0.5f and 1.0f average to exactly 0.75. A single 0.93f gives 0.9300000071525574, the float's
// exact value as a double. An empty input yields NaN.
TEST(Mean, WidensBeforeSumming) {
    const std::vector<float> halves = {0.5f, 1.0f};
    EXPECT_EQ(mean(halves), 0.75);
    const std::vector<float> one = {0.93f};
    EXPECT_EQ(mean(one), 0.9300000071525574);
    EXPECT_TRUE(std::isnan(mean(std::vector<float>{})));
}

}  // namespace
}  // namespace tessaly::util
