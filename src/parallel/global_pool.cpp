#include "parallel/global_pool.hpp"

#include <fmt/format.h>
#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <climits>
#include <exception>
#include <latch>
#include <memory>
#include <mutex>
#include <new>

#include "parallel/thread_start.hpp"
#include "util/stop.hpp"
#include "util/uncaught_exception.hpp"

namespace tessaly::parallel {

namespace {

struct GlobalPool {
    std::unique_ptr<tbb::global_control> limit;
    std::unique_ptr<tbb::task_arena> arena;
    std::size_t threads = 0;
};

// Written once by start_global_pool on the main thread before any work is
// handed out; read-only afterwards. Never destroyed: jobs may still run while
// the process ends.
GlobalPool* g_pool = nullptr;
std::mutex g_start_mutex;

// Runs one task per worker, each holding its thread until all have arrived,
// so that every worker thread exists before the pool is handed out.
void wait_for_all_workers(tbb::task_arena& arena, std::size_t threads) {
    std::latch all_started(static_cast<std::ptrdiff_t>(threads));
    arena.execute([&] {
        tbb::task_group group;
        try {
            for (std::size_t i = 0; i < threads; ++i) group.run([&] { all_started.arrive_and_wait(); });
            group.wait();
        } catch (...) {
            // oneTBB starts workers from this thread too. The group would
            // wait for ever for the tasks that workers hold at the latch: end
            // the run here, as on oneTBB's own threads.
            util::exit_for_current_exception();
        }
    });
}

}  // namespace

void start_global_pool(std::size_t threads) {
    std::lock_guard lock(g_start_mutex);
    if (g_pool != nullptr) util::stop("The thread pool has already been built");
    threads = std::max<std::size_t>(threads, 1);
    if (threads > static_cast<std::size_t>(INT_MAX)) {
        util::stop(fmt::format("Failed to build the thread pool: {} threads are too many", threads));
    }
    // oneTBB starts its workers on threads of its own, where a failure ends
    // the process without a count: make sure first that they can all be
    // started.
    const ThreadStart start =
        try_start_threads(threads, tbb::global_control::active_value(tbb::global_control::thread_stack_size));
    if (start.error != 0) util::stop(spawn_failure("the thread pool", threads, start));
    // oneTBB starts them a moment later, and what is allocated meanwhile may
    // leave one no room: its failure, on whichever thread, ends the run with
    // this line.
    const util::UncaughtExceptionLine workers_failed = uncounted_spawn_failure("the thread pool", threads);
    try {
        auto pool = std::make_unique<GlobalPool>();
        pool->limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
        pool->arena = std::make_unique<tbb::task_arena>(static_cast<int>(threads));
        pool->arena->initialize();
        pool->threads = threads;
        wait_for_all_workers(*pool->arena, threads);
        g_pool = pool.release();
    } catch (const std::bad_alloc&) {
        // oneTBB's own allocator, not jemalloc, refuses its memory this way.
        util::exit_out_of_memory();
    } catch (const std::exception& e) {
        util::stop(fmt::format("Failed to build the thread pool: {}", e.what()));
    }
}

std::size_t global_pool_threads() { return g_pool ? g_pool->threads : 0; }

void run(const std::function<void()>& work) {
    if (g_pool) {
        g_pool->arena->execute(work);
    } else {
        work();
    }
}

}  // namespace tessaly::parallel
