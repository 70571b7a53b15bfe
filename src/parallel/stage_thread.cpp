#include "parallel/stage_thread.hpp"

#include "util/stop.hpp"

namespace tessaly::parallel {

void StageThread::report_failure(const std::exception& e, bool& failed) {
    failed = true;
    util::print_error(e.what());
}

void StageThread::stop_spawn_failure() { util::stop("failed to spawn thread"); }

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
