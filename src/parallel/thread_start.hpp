#pragma once
// Whether the system lets this process start the threads it needs. A limit
// on processes or on memory (thread stacks are memory) makes starting a
// thread fail; the pools check before they rely on their threads, since
// oneTBB starts its threads from threads of its own, where a failure ends
// the process without a count of those that started.

#include <cstddef>
#include <string>
#include <string_view>

#include "util/uncaught_exception.hpp"

namespace tessaly::parallel {

// What starting threads gave: how many started, and the errno value of the
// first that did not (0 when all did).
struct ThreadStart {
    std::size_t started = 0;
    int error = 0;
};

// Starts `count` threads with stacks of `stack_bytes`, all alive at once,
// then ends them.
[[nodiscard]] ThreadStart try_start_threads(std::size_t count, std::size_t stack_bytes);

// The stack size of a thread started without attributes (a std::thread, or
// a library's thread).
[[nodiscard]] std::size_t default_stack_bytes();

// The stop message for threads that could not all be started: "failed to
// spawn thread", what they were for, how many started and the system's reason.
[[nodiscard]] std::string spawn_failure(std::string_view what, std::size_t wanted, const ThreadStart& start);

// For as long as it lives, the line of oneTBB's failure to start one of the
// `wanted` threads of `what` (util/uncaught_exception.hpp): "failed to spawn
// thread", what they were for and oneTBB's text, which gives the system's
// reason.
[[nodiscard]] util::UncaughtExceptionLine uncounted_spawn_failure(std::string_view what, std::size_t wanted);

}  // namespace tessaly::parallel
