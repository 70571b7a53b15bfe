#pragma once
// Two pieces of work at the same time: one as a task
// of the pool, the other on the calling thread (inside the pool, so that its
// own parallel loops use the pool too).

#include <tbb/task_group.h>

#include "parallel/global_pool.hpp"

namespace tessaly::parallel {

// Runs `side` on the pool while the calling thread runs `main`; returns when
// both are done. A failure of either is passed on only once both are done,
// since `side` may use what the caller holds.
template <class Side, class Main>
void run_beside(Side&& side, Main&& main) {
    run([&] {
        tbb::task_group beside;
        beside.run([&side] { side(); });
        try {
            main();
        } catch (...) {
            beside.wait();
            throw;
        }
        beside.wait();
    });
}

}  // namespace tessaly::parallel
