#pragma once
// A plain thread started for one task and joined by its starter. A failure
// of the task prints its message on standard error, like a failed job; the
// joiner then decides what the failure means for the run.

#include <exception>
#include <functional>
#include <thread>

namespace tessaly::bam_scanner {

class StageThread {
public:
    // Starts `body`; stops the run with "failed to spawn thread" when the
    // system cannot start a thread.
    explicit StageThread(std::function<void()> body);
    StageThread(StageThread&&) noexcept = default;
    StageThread& operator=(StageThread&&) noexcept = default;
    ~StageThread();

    // Waits for the task; false when it failed.
    [[nodiscard]] bool join();

private:
    std::unique_ptr<bool> failed_ = std::make_unique<bool>(false);
    std::thread thread_;
};

// Joins `thread`; a failure ends the process with status 101.
void join_or_exit(StageThread& thread);

}  // namespace tessaly::bam_scanner
