#include "parallel/thread_start.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "util/os_error.hpp"

namespace tessaly::parallel {

namespace {

constexpr std::string_view SPAWN_FAILED = "failed to spawn thread";
constexpr std::string_view LOWER_THE_THREAD_COUNT = "; lower the thread count (-t) or raise the process's limits";

// The threads' one task: wait until every thread has been started.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

void* wait_at_gate(void* argument) {
    // An allocation, as every pool worker makes: glibc gives a thread that
    // allocates an arena of its own (64 MiB of address space, up to 8 per
    // core), which counts against a memory limit as much as its stack. The
    // arenas stay for the threads that follow.
    void* volatile allocated = std::malloc(64);
    std::free(allocated);
    auto& gate = *static_cast<Gate*>(argument);
    std::unique_lock lock(gate.mutex);
    gate.opened.wait(lock, [&] { return gate.open; });
    return nullptr;
}

}  // namespace

ThreadStart try_start_threads(std::size_t count, std::size_t stack_bytes) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stack_bytes, PTHREAD_STACK_MIN));
    Gate gate;
    std::vector<pthread_t> threads;
    threads.reserve(count);
    ThreadStart start;
    while (threads.size() < count) {
        pthread_t thread{};
        if (const int error = pthread_create(&thread, &attributes, wait_at_gate, &gate)) {
            start.error = error;
            break;
        }
        threads.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.opened.notify_all();
    for (const pthread_t thread : threads) pthread_join(thread, nullptr);
    start.started = threads.size();
    return start;
}

std::size_t default_stack_bytes() {
    pthread_attr_t attributes;
    std::size_t bytes = 0;
    if (pthread_getattr_default_np(&attributes) != 0) return PTHREAD_STACK_MIN;
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
    return bytes;
}

std::string spawn_failure(std::string_view what, std::size_t wanted, const ThreadStart& start) {
    const std::string reason = util::os_error_text(start.error);
    if (wanted == 1) return fmt::format("{} for {}: {}", SPAWN_FAILED, what, reason);
    return fmt::format("{}: only {} of the {} threads of {} could be started ({}){}", SPAWN_FAILED, start.started,
                       wanted, what, reason, LOWER_THE_THREAD_COUNT);
}

util::UncaughtExceptionLine uncounted_spawn_failure(std::string_view what, std::size_t wanted) {
    return util::UncaughtExceptionLine(
        fmt::format("{}: the {} threads of {} could not all be started (", SPAWN_FAILED, wanted, what),
        fmt::format("){}", LOWER_THE_THREAD_COUNT));
}

}  // namespace tessaly::parallel
