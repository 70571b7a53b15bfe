/*
 * Reads a tab-separated table of URL inputs and expected serialisations, unescapes both columns,
 * and requires normalise_url to match each row, with "FAIL" meaning no value. A second test
 * requires bytes that are not valid UTF-8 to give no URL.
 */
#include "bamstream/url.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace tessaly::bamstream {
namespace {

// Undoes the table's escapes: \\ and \xHH.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The doubled backslash is tested first, so "\\x41" becomes a literal "\x41" and not 'A'.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Expected serialisations come from a reference implementation of the
// standard (scripts/make-url-cases.js).
TEST(NormaliseUrl, MatchesTheReferenceTable) {
    std::ifstream table(TESSALY_TEST_DATA "/url_cases.tsv");
    ASSERT_TRUE(table) << "missing url_cases.tsv";
    std::string line;
    int cases = 0;
    while (std::getline(table, line)) {
        if (line.starts_with('#')) continue;
        const auto tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string input = unescape(line.substr(0, tab));
        const std::string expected = unescape(line.substr(tab + 1));
        const auto got = normalise_url(input);
        if (expected == "FAIL") {
            EXPECT_FALSE(got.has_value()) << "input: " << input << " gave " << got.value_or("");
        } else {
            EXPECT_EQ(got.value_or("FAIL"), expected) << "input: " << input;
        }
        ++cases;
    }
    // Guards against a table holding only comment lines passing with nothing checked.
    EXPECT_GT(cases, 0);
}

TEST(NormaliseUrl, BytesThatAreNotUtf8MakeAPathNotAUrl) {
    // The standard would percent-encode them: a file named so would be
    // looked for under another name.
    for (const char* input : {"file:///data/r\xff.bam", "http://host/r\xff.bam", "s3://b/\xc3", "\xff:x"}) {
        EXPECT_FALSE(normalise_url(input).has_value()) << input;
    }
    // A complete two-byte sequence is kept and percent-encoded, while a lone lead byte like "\xc3"
    // fails.
    EXPECT_EQ(normalise_url("file:///data/r\xc3\xa9.bam"), "file:///data/r%C3%A9.bam");
}

}  // namespace
}  // namespace tessaly::bamstream
