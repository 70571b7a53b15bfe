#include "bamstream/cram_references.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

TEST(CramReferenceFiles, NamesEveryReferenceOfTheSequenceLinesWithItsIndexes) {
    struct Case {
        std::string header;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"@HD\tVN:1.6\n@SQ\tSN:chr1\tLN:10\tM5:x\tUR:/r/ref.fa\n@SQ\tSN:chr2\tLN:10\tUR:/r/ref.fa\n",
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
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& file : cram_reference_files(c.header)) got.push_back(file.native());
        EXPECT_EQ(got, c.expected) << c.header;
    }
}

}  // namespace
}  // namespace tessaly::bamstream
