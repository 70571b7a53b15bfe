/*
 * Holds StageThread's out-of-line parts. The thread reports a failure through a pointer to a
 * heap-held flag, which keeps its address when the StageThread is moved; join reads the flag after
 * the thread ends.
 */
#include "parallel/stage_thread.hpp"

#include <new>

#include "parallel/thread_start.hpp"
#include "util/stop.hpp"

namespace tessaly::parallel {

void StageThread::report_failure(const std::exception& e, bool& failed) {
    // Running out of memory ends the process at once instead of marking the stage failed.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) util::exit_out_of_memory();
    failed = true;
    // A quiet stop's cause is on standard error already.
    if (dynamic_cast<const util::QuietStopError*>(&e) == nullptr) util::print_error(e.what());
}

void StageThread::stop_spawn_failure(int error) {
    util::stop(spawn_failure("a stage of the run", 1, ThreadStart{0, error}));
}

StageThread::~StageThread() {
    if (thread_.joinable()) thread_.join();
}

bool StageThread::join() {
    if (thread_.joinable()) thread_.join();
    return !*failed_;
}

void join_or_exit(StageThread& thread) {
    if (!thread.join()) util::exit_stopped(util::FAILED_THREAD);
}

}  // namespace tessaly::parallel
