#include "parallel/global_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

#include "util/stop.hpp"

namespace tessaly::parallel {
namespace {

// The pool is process-wide and built once, so every test of this program
// shares one pool of this size (chosen above the machine's processor count
// on small CI machines too, to check that the arena grows past it).
constexpr std::size_t POOL_THREADS = 3;

class PoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override { start_global_pool(POOL_THREADS); }
};
const auto* const pool_environment = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

// How many threads a parallel loop over `n` slow items used at once, at most.
std::size_t peak_concurrency(std::size_t n) {
    std::atomic<std::size_t> running{0};
    std::atomic<std::size_t> peak{0};
    for_each_index(n, [&](std::size_t) {
        const std::size_t now = ++running;
        std::size_t seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --running;
    });
    return peak.load();
}

TEST(GlobalPool, LoopsUseExactlyThePoolsThreads) {
    EXPECT_EQ(global_pool_threads(), POOL_THREADS);
    EXPECT_EQ(peak_concurrency(2000), POOL_THREADS);
}

TEST(GlobalPool, LoopsStartedFromOtherThreadsStayWithinThePool) {
    std::size_t peak = 0;
    std::thread stage([&] { peak = peak_concurrency(2000); });
    stage.join();
    EXPECT_EQ(peak, POOL_THREADS);
}

TEST(GlobalPool, StableSortKeepsTheOrderOfEqualKeys) {
    struct Item {
        int key;
        int position;
    };
    std::vector<Item> items(100000);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) items[i] = {(i * 7919) % 97, i};
    parallel_stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
    for (std::size_t i = 1; i < items.size(); ++i) {
        ASSERT_LE(items[i - 1].key, items[i].key);
        if (items[i - 1].key == items[i].key) {
            ASSERT_LT(items[i - 1].position, items[i].position);
        }
    }
}

TEST(GlobalPool, ExceptionsOfTheWorkReachTheCaller) {
    EXPECT_THROW(run([] { util::stop("job failed"); }), util::StopError);
}

TEST(GlobalPool, IsBuiltOnlyOnce) {
    EXPECT_THROW(start_global_pool(2), util::StopError);
    EXPECT_EQ(global_pool_threads(), POOL_THREADS);
}

}  // namespace
}  // namespace tessaly::parallel
