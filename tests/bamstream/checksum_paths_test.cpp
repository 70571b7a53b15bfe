#include "bamstream/checksum_paths.hpp"

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

// A reference checksum as CRAM headers give it.
const std::string CHECKSUM = "6525cc075cb2bcf8f07084b0771b32f3";

// Each row as htslib 1.16 works it out: the name, or the fault that makes
// it run past its memory (checked against htslib's own functions under the
// address sanitizer).
struct Expansion {
    std::string text;
    std::optional<std::string> path;
    TemplateFault fault = TemplateFault::None;
};

TEST(ChecksumPaths, PutsTheChecksumIntoASearchEntryAsHtslibDoes) {
    const Expansion folders[] = {
        {"/refs/%s", "/refs/6525cc075cb2bcf8f07084b0771b32f3"},
        {"/refs/%2s/%2s/%s", "/refs/65/25/cc075cb2bcf8f07084b0771b32f3"},
        {"/refs", "/refs/6525cc075cb2bcf8f07084b0771b32f3"},
        {"/refs/", "/refs/6525cc075cb2bcf8f07084b0771b32f3"},
        {"/refs/%2s", "/refs/65/25cc075cb2bcf8f07084b0771b32f3"},
        {"/r/%s/x", "/r/6525cc075cb2bcf8f07084b0771b32f3/x"},
        {"/r/%s%s", "/r/6525cc075cb2bcf8f07084b0771b32f3"},
        {"/r/%+2s", "/r/65/25cc075cb2bcf8f07084b0771b32f3"},
        {"/refs/%33s", "/refs/6525cc075cb2bcf8f07084b0771b32f3"},
        {"/a%b/%s", "/a%b/6525cc075cb2bcf8f07084b0771b32f3"},
        {"./", "6525cc075cb2bcf8f07084b0771b32f3"},
        {"file", "file/6525cc075cb2bcf8f07084b0771b32f3"},
        // past the buffer htslib allocates, below zero, past the entry's end
        {"/no/such/folder/%123s", std::nullopt, TemplateFault::PastBuffer},
        {"/refs/%40s", std::nullopt, TemplateFault::PastBuffer},
        {"/refs/%99999999999999999999s", std::nullopt, TemplateFault::PastBuffer},
        // a "%" that is no conversion: htslib miscounts what is left to copy
        {"/data/100%/refs/%s", std::nullopt, TemplateFault::PastBuffer},
        {"/refs/%x/%s", std::nullopt, TemplateFault::PastBuffer},
        {"/no/such/folder/%-2s", std::nullopt, TemplateFault::NegativeCount},
        {"/refs/%", std::nullopt, TemplateFault::PastEnd},
        {"/refs/%12", std::nullopt, TemplateFault::PastEnd},
    };
    for (const Expansion& e : folders) {
        const ChecksumPath got = expand_search_entry(e.text, CHECKSUM, INT_MAX);
        EXPECT_EQ(got.path, e.path) << e.text;
        EXPECT_EQ(got.fault, e.fault) << e.text;
    }
    // A URL takes one digit at most; a checksum that is a path is taken alone.
    EXPECT_EQ(expand_search_entry("/r/%12s", CHECKSUM, 1).path, "/r/%12s/" + CHECKSUM);
    EXPECT_EQ(expand_search_entry("/refs/%s", "/abs/x", INT_MAX).path, "/abs/x");
    EXPECT_EQ(expand_search_entry("", CHECKSUM, 1).path, "/" + CHECKSUM);
}

TEST(ChecksumPaths, PutsTheChecksumIntoACacheTemplateAsHtslibDoes) {
    const Expansion templates[] = {
        {"/c/%2s/%2s/%s", "/c/65/25/cc075cb2bcf8f07084b0771b32f3"},
        {"/c/%2s/%s", "/c/65/25cc075cb2bcf8f07084b0771b32f3"},
        // "%0s" takes nothing here, unlike in REF_PATH
        {"/c/%0s/%s", "/c//6525cc075cb2bcf8f07084b0771b32f3"},
        {"/c/%x%s", "/c/%x6525cc075cb2bcf8f07084b0771b32f3"},
        {"/c", "/c/6525cc075cb2bcf8f07084b0771b32f3"},
        {"/c/%", std::nullopt, TemplateFault::PastEnd},
        // too long for a name: htslib does without the cache
        {"/" + std::string(5000, 'c') + "/%s", std::nullopt},
    };
    for (const Expansion& e : templates) {
        const ChecksumPath got = expand_cache_template(e.text, CHECKSUM);
        EXPECT_EQ(got.path, e.path) << e.text;
        EXPECT_EQ(got.fault, e.fault) << e.text;
    }
}

TEST(ChecksumPaths, SplitsASearchPathAsHtslibDoes) {
    struct Case {
        std::string ref_path;
        std::optional<std::vector<std::string>> entries;
    };
    const Case cases[] = {
        {"/a:/b/%s", {{"/a", "/b/%s", "./"}}},
        {"", {{"./"}}},
        {"/a::b:/c", {{"/a:b", "/c", "./"}}},
        {"http://host/%s", {{"http://host/%s", "./"}}},
        {"URL=http://h:8080/x/%s:/y", {{"URL=http://h:8080/x/%s", "/y", "./"}}},
        // not a URL to htslib: split at its ":"
        {"file:///refs/%2s/%2s/%s", {{"file", "///refs/%2s/%2s/%s", "./"}}},
        {"URL=file:///refs/%s", {{"URL=file", "///refs/%s", "./"}}},
        {"|/p/%s:URL=", {{"|/p/%s", "URL=", "./"}}},
        {"https://host/x", {{"https://host/x", "./"}}},
        {"https://host:8080/", {{"https://host:8080/", "./"}}},
        // a URL at the end, cut at its host or a character after it
        {"http:", std::nullopt},
        {"http://host", std::nullopt},
        {"https://host/", std::nullopt},
        {"https://host:", std::nullopt},
        {"/refs:|https://host", std::nullopt},
        {"URL=http://h", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(split_search_path(c.ref_path), c.entries) << c.ref_path;
}

}  // namespace
}  // namespace tessaly::bamstream
