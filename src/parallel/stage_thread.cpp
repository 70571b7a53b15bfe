#include "parallel/stage_thread.hpp"

#include <cstdio>
#include <string>

#include "util/stop.hpp"

namespace tessaly::parallel {

void StageThread::report_failure(const std::exception& e, bool& failed) {
    failed = true;
    const std::string line = std::string(e.what()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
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
    if (!thread.join()) util::exit_stopped("called `Result::unwrap()` on an `Err` value: Any { .. }");
}

}  // namespace tessaly::parallel
