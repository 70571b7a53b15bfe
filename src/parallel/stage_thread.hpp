#pragma once
// A plain thread started for one task and joined by its starter. A failure
// of the task prints its message on standard error, like a failed job; the
// joiner then decides what the failure means for the run.

#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace tessaly::parallel {

class StageThread {
public:
    // Starts `body` (any callable without arguments; it may be move-only);
    // stops the run with "failed to spawn thread" when the system cannot
    // start a thread.
    template <class Body>
    explicit StageThread(Body body) {
        try {
            thread_ = std::thread([body = std::move(body), failed = failed_.get()]() mutable {
                try {
                    body();
                } catch (const std::exception& e) {
                    report_failure(e, *failed);
                }
            });
        } catch (const std::system_error& e) {
            stop_spawn_failure(e.code().value());
        }
    }
    StageThread(StageThread&&) noexcept = default;
    StageThread& operator=(StageThread&&) noexcept = default;
    ~StageThread();

    // Waits for the task; false when it failed.
    [[nodiscard]] bool join();

private:
    static void report_failure(const std::exception& e, bool& failed);
    [[noreturn]] static void stop_spawn_failure(int error);

    std::unique_ptr<bool> failed_ = std::make_unique<bool>(false);
    std::thread thread_;
};

// Joins `thread`; a failure ends the process with status 101.
void join_or_exit(StageThread& thread);

}  // namespace tessaly::parallel
