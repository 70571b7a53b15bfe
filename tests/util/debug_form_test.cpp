/*
 * Checks the debug text forms. Texts are quoted with backslash escapes, containers and maps use
 * brackets or braces, and optionals print as None or Some(...). Records print as Name { field:
 * value, ... }, and bytes that are not valid UTF-8 show as the replacement character U+FFFD.
 */
#include "util/debug_form.hpp"

#include <gtest/gtest.h>

namespace tessaly::util {
namespace {

TEST(DebugForm, TextsAreQuotedWithEscapes) {
    EXPECT_EQ(debug_string(std::string_view("a\"b\\c\nd\te")), R"("a\"b\\c\nd\te")");
    EXPECT_EQ(debug_string(std::string("\x01")), R"("\u{1}")");
    // The lone 0xFF byte is not UTF-8, so the path shows it as EF BF BD, the UTF-8 bytes of
    // U+FFFD.
    EXPECT_EQ(debug_string(std::filesystem::path("out/\xff")), "\"out/\xEF\xBF\xBD\"");
}

TEST(DebugForm, ContainersAndOptionals) {
    EXPECT_EQ(debug_string(std::vector<std::string>{"a", "b"}), R"(["a", "b"])");
    EXPECT_EQ(debug_string(std::vector<int>{}), "[]");
    EXPECT_EQ(debug_string(std::optional<int>{}), "None");
    EXPECT_EQ(debug_string(std::optional<int>{8}), "Some(8)");
    EXPECT_EQ(debug_string(std::optional<std::vector<std::string>>{std::vector<std::string>{}}), "Some([])");
    EXPECT_EQ(debug_string(std::map<std::string, int>{{"a", 1}, {"b", 2}}), R"({"a": 1, "b": 2})");
}

TEST(DebugForm, Records) {
    std::string out;
    // A double field keeps its fraction: 10.0 prints as "10.0", not "10".
    DebugRecord(out, "Point").field("x", 1).field("flag", true).field("w", 10.0).finish();
    EXPECT_EQ(out, "Point { x: 1, flag: true, w: 10.0 }");
}

TEST(DebugForm, Utf8Validation) {
    EXPECT_TRUE(is_valid_utf8("plain é"));
    EXPECT_FALSE(is_valid_utf8("\xff"));
    // "\xc3" is a lead byte with no continuation byte after it, so it is invalid.
    EXPECT_FALSE(is_valid_utf8("\xc3"));
    EXPECT_EQ(display_path("a\xff"), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tessaly::util
