#pragma once
// The process-wide work-stealing pool that runs every data-parallel loop and
// parallel sort of a run, built once at start-up with the run's thread count.
//
// It is a oneTBB task arena of `threads` slots plus a global_control that caps
// TBB's parallelism at `threads` for the whole process. Work is run inside the
// arena through `run`, `for_each_index`, `parallel_sort` and
// `parallel_stable_sort` below. Why both:
// libstdc++'s parallel algorithms (std::execution::par) are backed by TBB and
// run in the arena of the calling thread. A thread that calls them outside the
// arena gets TBB's implicit arena, which the global_control caps at `threads`
// but which never grows beyond the number of processors; inside our arena they
// use exactly `threads` threads, also when more threads than processors were
// asked for. So callers go through this header rather than calling
// std::execution::par directly.
//
// Before the pool is started (unit tests, tools), the helpers still work: they
// run on TBB's default arena.

#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <cstddef>
#include <execution>
#include <functional>

namespace tessaly::parallel {

// Builds the pool with `threads` workers (at least 1) and returns once every
// worker thread has started. Stops (util::StopError) when the pool cannot be
// built or was built before.
void start_global_pool(std::size_t threads);

// The pool's worker count, or 0 before `start_global_pool`.
[[nodiscard]] std::size_t global_pool_threads();

// Runs `work` on the calling thread inside the pool, so that the parallel
// algorithms it calls use the pool's workers. Returns when `work` returns.
void run(const std::function<void()>& work);

// Calls `body(i)` for every i in [0, count), spread over the pool.
template <class Body>
void for_each_index(std::size_t count, Body&& body) {
    run([&] { tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) { body(i); }); });
}

// An unstable parallel sort in place (no second buffer), run inside the pool.
// For keys that are all distinct, where stability cannot matter.
template <class RandomIt, class Compare>
void parallel_sort(RandomIt first, RandomIt last, Compare less) {
    run([&] { tbb::parallel_sort(first, last, less); });
}

// std::stable_sort(std::execution::par, ...) run inside the pool.
template <class RandomIt, class Compare>
void parallel_stable_sort(RandomIt first, RandomIt last, Compare less) {
    run([&] { std::stable_sort(std::execution::par, first, last, less); });
}

}  // namespace tessaly::parallel
