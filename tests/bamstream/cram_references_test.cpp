#include "bamstream/cram_references.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

std::vector<std::string> files_of(const std::string& header, const ReferenceSearch& search) {
    std::vector<std::string> got;
    for (const auto& file : cram_reference_files(header, search)) got.push_back(file.native());
    return got;
}

TEST(CramReferenceFiles, NamesTheUriOfEverySequenceLineWithItsIndexes) {
    const ReferenceSearch nowhere{"https://example.org/%s", "", "/cache/%s"};
    struct Case {
        std::string header;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"@HD\tVN:1.6\n@SQ\tSN:chr1\tLN:10\tUR:/r/ref.fa\n@SQ\tSN:chr2\tLN:10\tUR:/r/ref.fa\n",
         {"/r/ref.fa", "/r/ref.fa.fai", "/r/ref.fa.gzi"}},
        // "file:" goes, as htslib takes it off
        {"@SQ\tSN:c\tLN:1\tUR:file:///r/ref.fa\n", {"///r/ref.fa", "///r/ref.fa.fai", "///r/ref.fa.gzi"}},
        {"@SQ\tSN:c\tLN:1\tUR:file:ref.fa", {"ref.fa", "ref.fa.fai", "ref.fa.gzi"}},
        // two references, in header order; the first UR of a line
        {"@SQ\tSN:a\tUR:b.fa\tUR:c.fa\n@SQ\tSN:b\tUR:a.fa\n",
         {"b.fa", "b.fa.fai", "b.fa.gzi", "a.fa", "a.fa.fai", "a.fa.gzi"}},
        // other lines, no UR, an empty one
        {"@RG\tID:x\tUR:/r/x.fa\n@CO\tUR:/r/y.fa\n@SQ\tSN:c\tLN:1\n@SQ\tSN:d\tUR:\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(files_of(c.header, nowhere), c.expected) << c.header;
}

TEST(CramReferenceFiles, NamesWhereTheChecksumIsLookedFor) {
    const std::string header = "@SQ\tSN:c\tLN:1\tM5:abcdef\tUR:/r/ref.fa\n";
    const std::vector<std::string> by_uri = {"/r/ref.fa", "/r/ref.fa.fai", "/r/ref.fa.gzi"};
    struct Case {
        ReferenceSearch search;
        std::vector<std::string> before_uri;
    };
    const Case cases[] = {
        // neither variable set: htslib's own cache
        {{"", "", "/home/u/.cache/hts-ref/%2s/%2s/%s"}, {"/home/u/.cache/hts-ref/ab/cd/ef"}},
        // REF_PATH's local folders, not its URLs; its own cache is then REF_CACHE alone
        {{"/refs/%s:https://example.org/md5/%s:/more", "", "/home/u/.cache/hts-ref/%s"},
         {"/refs/abcdef", "/more/abcdef"}},
        {{"/refs", "/cache/%2s/%s", "/home/u/.cache/hts-ref/%s"}, {"/cache/ab/cdef", "/refs/abcdef"}},
        {{"https://example.org/%s", "/cache", ""}, {"/cache/abcdef"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = c.before_uri;
        expected.insert(expected.end(), by_uri.begin(), by_uri.end());
        EXPECT_EQ(files_of(header, c.search), expected) << c.search.ref_path << " | " << c.search.ref_cache;
    }
}

TEST(CramReferenceFiles, ExpandsSearchTemplatesAsHtslibDoes) {
    struct Case {
        std::string search_template;
        std::string expected;
    };
    const Case cases[] = {
        {"/refs/%s", "/refs/abcdef"},       {"/refs/%2s/%2s/%s", "/refs/ab/cd/ef"}, {"/refs", "/refs/abcdef"},
        {"/refs/", "/refs/abcdef"},         {"/refs/%2s", "/refs/ab/cdef"},         {"/refs/%9s.fa", "/refs/abcdef.fa"},
        {"/refs/%x/%s", "/refs/%x/abcdef"}, {"/refs/%%s", "/refs/%%s/abcdef"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::expand_search_template(c.search_template, "abcdef"), c.expected) << c.search_template;
    }
}

TEST(CramReferenceFiles, TakesTheLocalEntriesOfASearchPath) {
    struct Case {
        std::string ref_path;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/a:/b/%s", {"/a", "/b/%s"}},
        {"https://example.org/md5/%s", {}},
        {"/a:http://x/%s:/b::", {"/a", "/b"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(detail::local_search_entries(c.ref_path), c.expected) << c.ref_path;
}

}  // namespace
}  // namespace tessaly::bamstream
