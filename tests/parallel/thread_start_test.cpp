// Threads that the system will not start: a clear stop instead of an abort.

#include "parallel/thread_start.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "parallel/job_pool.hpp"
#include "parallel/stage_thread.hpp"
#include "util/stop.hpp"
#include "util/uncaught_exception.hpp"

namespace tessaly::parallel {
namespace {

// A stack larger than the whole address space: no thread can have it.
constexpr std::size_t IMPOSSIBLE_STACK = std::size_t{1} << 50;

// The message that `body` stops with while every new thread asks for an
// impossible stack, or "" when it does not stop.
std::string stop_without_threads(const std::function<void()>& body) {
    pthread_attr_t saved;
    pthread_attr_t huge;
    pthread_getattr_default_np(&saved);
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, IMPOSSIBLE_STACK);
    pthread_setattr_default_np(&huge);
    std::string message;
    try {
        body();
    } catch (const util::StopError& e) {
        message = e.what();
    }
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    return message;
}

TEST(ThreadStart, StartsThreadsTogetherOrSaysHowManyCouldStart) {
    const ThreadStart all = try_start_threads(6, 256 * 1024);
    EXPECT_EQ(all.started, 6u);
    EXPECT_EQ(all.error, 0);

    const ThreadStart none = try_start_threads(3, IMPOSSIBLE_STACK);
    EXPECT_EQ(none.started, 0u);
    EXPECT_NE(none.error, 0);

    EXPECT_EQ(spawn_failure("the thread pool", 300, ThreadStart{192, EAGAIN}),
              "failed to spawn thread: only 192 of the 300 threads of the thread pool could be started "
              "(Resource "
              "temporarily unavailable); lower the thread count (-t) or raise the process's limits");
    EXPECT_EQ(spawn_failure("a stage of the run", 1, ThreadStart{0, EAGAIN}),
              "failed to spawn thread for a stage of the run: Resource temporarily unavailable");
    // oneTBB's failure, its own text inside
    const util::UncaughtExceptionLine uncounted = uncounted_spawn_failure("the thread pool", 16);
    EXPECT_EQ(uncounted.before() + "pthread_create has failed: Resource temporarily unavailable" + uncounted.after(),
              "failed to spawn thread: the 16 threads of the thread pool could not all be started (pthread_create "
              "has failed: Resource temporarily unavailable); lower the thread count (-t) or raise the process's "
              "limits");
}

TEST(ThreadStart, PoolsAndStagesStopWhenTheirThreadsCannotStart) {
    const std::string pool = stop_without_threads([] { JobPool workers(3); });
    EXPECT_TRUE(pool.starts_with("failed to spawn thread: only 0 of the 3 threads of a job pool could be started ("))
        << pool;
    const std::string stage = stop_without_threads([] { StageThread thread([] {}); });
    EXPECT_TRUE(stage.starts_with("failed to spawn thread for a stage of the run: ")) << stage;
    // With the limit gone, threads start again.
    JobPool workers(2);
    workers.submit([] {});
    workers.wait();
    EXPECT_EQ(workers.failed_jobs(), 0u);
}

}  // namespace
}  // namespace tessaly::parallel
