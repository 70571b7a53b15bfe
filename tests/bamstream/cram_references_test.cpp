#include "bamstream/cram_references.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

std::vector<std::string> files_of(const std::string& header, const ReferenceSearch& search) {
    const ReferencePlaces places = cram_reference_files(header, search);
    EXPECT_FALSE(places.unsafe) << header;
    std::vector<std::string> got;
    for (const auto& file : places.files) got.push_back(file.native());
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
        // an index named apart, or the index named in place of the reference
        {"@SQ\tSN:c\tUR:/r/ref.fa##idx##/i/ref.fai\n", {"/r/ref.fa", "/i/ref.fai", "/r/ref.fa.fai", "/r/ref.fa.gzi"}},
        {"@SQ\tSN:c\tUR:/r/ref.fa.fai\n", {"/r/ref.fa", "/r/ref.fa.fai", "/r/ref.fa.gzi"}},
        // read through htslib's naming: what "preload:" and file URLs open; no remote file
        {"@SQ\tSN:c\tUR:preload:/r/ref.fa\n", {"/r/ref.fa", "/r/ref.fa.fai", "/r/ref.fa.gzi"}},
        {"@SQ\tSN:c\tUR:https://example.org/ref.fa\n", {}},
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
        // neither variable set: htslib's own cache, then the working folder
        {{"", "", "/home/u/.cache/hts-ref/%2s/%2s/%s"},
         {"/home/u/.cache/hts-ref/ab/cd/ef", "/home/u/.cache/hts-ref/ab/cd/ef.gzi", "abcdef"}},
        // REF_PATH's folders and the URLs of this machine, not remote ones; its
        // own cache is then REF_CACHE alone
        {{"/refs/%s:https://example.org/md5/%s:/more", "", "/home/u/.cache/hts-ref/%s"},
         {"/refs/abcdef", "/more/abcdef", "abcdef"}},
        {{"/refs", "/cache/%2s/%s", "/home/u/.cache/hts-ref/%s"},
         {"/cache/ab/cdef", "/cache/ab/cdef.gzi", "/refs/abcdef", "abcdef"}},
        {{"", "/cache", "/home/u/.cache/hts-ref/%s"}, {"/cache/abcdef", "/cache/abcdef.gzi", "abcdef"}},
        {{"https://example.org/%s", "/cache", ""}, {"/cache/abcdef", "/cache/abcdef.gzi", "abcdef"}},
        // what htslib reads on this machine, whatever the form of the entry
        {{"file:///refs/%2s/%s", "", ""}, {"file/abcdef", "///refs/ab/cdef", "abcdef"}},
        {{"FILE:///refs/%s", "", ""}, {"FILE/abcdef", "///refs/abcdef", "abcdef"}},
        // "URL=preload:" is split at its ":" as any entry that is no http, https or ftp URL
        {{"URL=/refs/%s:URL=preload:/p/%s", "", ""}, {"/refs/abcdef", "preload/abcdef", "/p/abcdef", "abcdef"}},
        {{"|/bar/%s", "", ""}, {"/bar/abcdef", "abcdef"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = c.before_uri;
        expected.insert(expected.end(), by_uri.begin(), by_uri.end());
        EXPECT_EQ(files_of(header, c.search), expected) << c.search.ref_path << " | " << c.search.ref_cache;
    }
}

TEST(CramReferenceFiles, RefusesATemplateHtslibCannotFillInSafely) {
    const std::string header = "@SQ\tSN:c\tLN:1\tM5:6525cc075cb2bcf8f07084b0771b32f3\n";
    struct Case {
        ReferenceSearch search;
        std::string message;
    };
    const Case cases[] = {
        {{"/no/such/folder/%123s", "", ""},
         "Cannot look for the references of the input \"x.cram\" with the REF_PATH entry "
         "\"/no/such/folder/%123s\": htslib would run past its memory putting the checksum "
         "\"6525cc075cb2bcf8f07084b0771b32f3\" into it (a \"%Ns\" that takes more than htslib makes room for, or a "
         "\"%\" that is no \"%s\" or \"%Ns\"); write \"%s\" or \"%Ns\" with a small N, and no other \"%\""},
        {{"/refs:/r/%-2s", "", ""}, "the REF_PATH entry \"/r/%-2s\": htslib would run past its memory"},
        {{"", "/c/%", ""}, "with REF_CACHE \"/c/%\": htslib would run past its memory"},
        {{"/refs:http:", "", ""},
         "with REF_PATH \"/refs:http:\": htslib would run past its memory splitting it into entries"},
    };
    for (const Case& c : cases) {
        const ReferencePlaces places = cram_reference_files(header, c.search);
        ASSERT_TRUE(places.unsafe) << c.message;
        EXPECT_NE(unsafe_template_message(*places.unsafe, "x.cram").find(c.message), std::string::npos)
            << unsafe_template_message(*places.unsafe, "x.cram");
    }
    // Without a checksum, htslib never looks in them.
    EXPECT_FALSE(cram_reference_files("@SQ\tSN:c\tUR:/r.fa\n", {"/r/%-2s", "/c/%", ""}).unsafe);
}

}  // namespace
}  // namespace tessaly::bamstream
