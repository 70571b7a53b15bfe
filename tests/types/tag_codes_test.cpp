/*
 * Checks that TagCodes keeps tag codes as bytes in insertion order, whether built from a braced
 * list or a uint8_t vector, and compares them by content.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "types/tag_codes.hpp"

namespace tessaly::types {
namespace {

TEST(TagCodes, HoldCodesAsBytes) {
    const TagCodes codes{1, 35, 200};
    EXPECT_EQ(codes.size(), 3U);
    EXPECT_EQ(codes.front(), 1);
    EXPECT_EQ(std::vector<std::uint8_t>(codes.begin(), codes.end()), (std::vector<std::uint8_t>{1, 35, 200}));
    EXPECT_EQ(codes, TagCodes(std::vector<std::uint8_t>{1, 35, 200}));
    EXPECT_TRUE(TagCodes(std::vector<std::uint8_t>{}).empty());
}

}  // namespace
}  // namespace tessaly::types
