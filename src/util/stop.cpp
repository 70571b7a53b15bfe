#include "util/stop.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "util/unfinished_files.hpp"

namespace tessaly::util {

void stop(std::string message) { throw StopError(std::move(message)); }

void stop_quietly(std::string message) { throw QuietStopError(std::move(message)); }

void exit_process(ExitStatus status) {
    // Other threads may be writing files that will never be finished now.
    remove_unfinished_files();
    std::fflush(nullptr);
    // Worker threads may still be running: skip static destructors, which
    // they could be using.
    std::_Exit(static_cast<int>(status));
}

void print_error(std::string_view message) {
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void exit_stopped(std::string_view message) {
    print_error(message);
    exit_process(ExitStatus::Stopped);
}

namespace {
// Read by a handler that may run on any thread at any time: a lock-free
// pointer, set before the command starts its threads.
std::atomic<const std::string_view*> g_out_of_memory_message{&OUT_OF_MEMORY};
static_assert(std::atomic<const std::string_view*>::is_always_lock_free);
}  // namespace

void set_out_of_memory_message(const std::string_view& message) noexcept { g_out_of_memory_message.store(&message); }

void exit_out_of_memory() noexcept { exit_stopped_at_once({*g_out_of_memory_message.load()}); }

void exit_stopped_at_once(std::initializer_list<std::string_view> pieces) noexcept {
    static std::atomic_flag ending;
    if (ending.test_and_set()) {
        // Another thread is ending the process.
        for (;;) ::pause();
    }
    // One write, so that the line cannot be split by another thread's.
    constexpr std::size_t MOST_PIECES = 4;
    iovec parts[MOST_PIECES + 1];
    std::size_t count = 0;
    for (const std::string_view piece : pieces) {
        if (count < MOST_PIECES) parts[count++] = {const_cast<char*>(piece.data()), piece.size()};
    }
    char line_feed = '\n';
    if (count > 0) {
        parts[count++] = {&line_feed, 1};
        (void)!::writev(STDERR_FILENO, parts, static_cast<int>(count));
    }
    remove_unfinished_files();  // allocates nothing either
    std::_Exit(static_cast<int>(ExitStatus::Stopped));
}

}  // namespace tessaly::util
