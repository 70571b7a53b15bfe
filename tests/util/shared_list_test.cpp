/*
 * Tests SharedList, an optional list whose slices share one buffer: absence kept apart from
 * emptiness, comparison by items, and how long the buffer lives across slices, copies and moves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "util/debug_form.hpp"
#include "util/shared_list.hpp"

namespace tessaly::util {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SharedList, AbsentDiffersFromPresentAndEmpty) {
    const SharedList<std::uint8_t> absent;
    const SharedList<std::uint8_t> empty(Bytes{});
    EXPECT_FALSE(absent.has_value());
    EXPECT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    EXPECT_NE(absent, empty);
    EXPECT_EQ(empty, Bytes{});
    EXPECT_FALSE(absent == Bytes{});
    // An empty optional vector builds the absent list, not an empty one.
    EXPECT_EQ(SharedList<std::uint8_t>(std::optional<Bytes>()), absent);
    EXPECT_EQ(debug_string(absent), "None");
    EXPECT_EQ(debug_string(empty), "Some([])");
}

TEST(SharedList, SlicesShareTheBufferAndCompareByItems) {
    const SharedList<float> whole(std::vector<float>{0.9f, 0.8f, 1.0f});
    const auto before = whole.slice(0, 1);
    const auto after = whole.slice(1, 2);
    EXPECT_EQ(before->data(), whole->data());  // no copy made
    EXPECT_EQ(before, std::vector<float>{0.9f});
    EXPECT_EQ(after, (std::vector<float>{0.8f, 1.0f}));
    EXPECT_EQ(after, SharedList<float>(std::vector<float>{0.8f, 1.0f}));  // by items, not by buffer
    // A slice of zero items at the very end is still a present list, while slicing an absent list
    // stays absent.
    EXPECT_TRUE(whole.slice(3, 0).has_value());
    EXPECT_FALSE(SharedList<float>().slice(0, 0).has_value());
    EXPECT_EQ(debug_string(after), "Some([0.8, 1.0])");

    // Assigning nullopt to a copy empties only that copy; the slice it was copied from keeps
    // reading its items.
    auto reassigned = after;
    reassigned = std::nullopt;  // the others keep their items
    EXPECT_FALSE(reassigned);
    EXPECT_EQ(after, (std::vector<float>{0.8f, 1.0f}));
}

// The buffer lives as long as its last slice, whichever owner goes first.
TEST(SharedList, LastOwnerKeepsTheBuffer) {
    std::optional<SharedList<float>> whole(std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f});
    // Slice arguments are an offset and a count: slice(1, 3) of {1,2,3,4} gives {2,3,4}, and
    // slice(1, 2) of that gives {3,4}.
    const SharedList<float> inner = whole->slice(1, 3).slice(1, 2);
    SharedList<float> moved = whole->slice(0, 1);
    const SharedList<float> target = std::move(moved);
    // Dropping the whole list leaves both slices readable, since each still owns a share of the
    // buffer.
    whole.reset();
    EXPECT_EQ(inner, (std::vector<float>{3.0f, 4.0f}));
    EXPECT_EQ(target, std::vector<float>{1.0f});
    EXPECT_FALSE(moved.has_value());  // NOLINT: a moved-from list is absent
}

}  // namespace
}  // namespace tessaly::util
