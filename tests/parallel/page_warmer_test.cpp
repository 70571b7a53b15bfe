#include "parallel/page_warmer.hpp"

#include <chrono>
#include <cstddef>
#include <thread>

#include <gtest/gtest.h>

namespace tessaly::parallel {
namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// How much the warmer maps depends on idle processor time, which a test
// cannot count on: these check only what it must never exceed, and that
// release always returns.
TEST(PageWarmer, MapsNoMoreThanAskedNorThanItsLimit) {
    struct Case {
        std::size_t limit;
        std::size_t asked;
        std::size_t most;
    };
    for (const Case& c : {Case{64 * MiB, 6 * MiB, 6 * MiB}, Case{8 * MiB, 64 * MiB, 8 * MiB},
                          Case{64 * MiB, 3 * MiB, 2 * MiB}, Case{MiB, 64 * MiB, 0}, Case{64 * MiB, 0, 0}}) {
        PageWarmer warmer(c.limit);
        warmer.expect(c.asked / 2);
        warmer.expect(c.asked - c.asked / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::size_t mapped = warmer.release();
        EXPECT_LE(mapped, c.most) << c.limit << " " << c.asked;
        EXPECT_EQ(mapped % (2 * MiB), 0u);
    }
}

TEST(PageWarmer, ReleasesOnceAndIgnoresLaterRequests) {
    PageWarmer warmer(16 * MiB);
    warmer.expect(4 * MiB);
    (void)warmer.release();
    warmer.expect(8 * MiB);
    EXPECT_EQ(warmer.release(), 0u);
}

TEST(PageWarmer, EndsWithoutARelease) {
    PageWarmer warmer(16 * MiB);
    warmer.expect(16 * MiB);
}

TEST(PageWarmer, AsksTooLargeToAddUpDoNotWrap) {
    PageWarmer warmer(4 * MiB);
    warmer.expect(~std::size_t{0});
    warmer.expect(~std::size_t{0});
    EXPECT_LE(warmer.release(), 4 * MiB);
}

}  // namespace
}  // namespace tessaly::parallel
