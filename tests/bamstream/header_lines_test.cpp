#include "bamstream/header_lines.hpp"

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

using Tags = std::vector<std::pair<std::string, std::string>>;

TEST(ParseHeaderLines, ReadsTypesAndTags) {
    struct Case {
        std::string text;
        std::vector<HeaderLine> expected;
    };
    const Case cases[] = {
        {"@RG\tID:a\tSM:s1\n", {{"RG", Tags{{"ID", "a"}, {"SM", "s1"}}}}},
        // empty lines and empty fields are skipped; "\r" ends a value
        {"\n@SQ\t\tSN:chr1\tLN:10\r\n\n", {{"SQ", Tags{{"SN", "chr1"}, {"LN", "10"}}}}},
        // a value is the printable run after the first tag-and-colon
        {"@RG\tDS:a b:c\xc3\xa9z\tx:y\tP1:", {{"RG", Tags{{"DS", "a b:c"}, {"P1", ""}}}}},
        // no two capitals after "@": no type; a comment field has no tag
        {"@co\tCO:x\n@CO\tfree text\n", {{"", Tags{{"CO", "x"}}}, {"CO", Tags{}}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const auto got = parse_header_lines(c.text);
        ASSERT_EQ(got.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].type, c.expected[i].type) << c.text;
            EXPECT_EQ(got[i].tags, c.expected[i].tags) << c.text;
        }
    }
}

}  // namespace
}  // namespace tessaly::bamstream
