#pragma once
// The one error path of the program: an unrecoverable condition stops the
// current thread with a message; on the main thread (or in a thread whose
// joiner treats its failure as fatal) the process then ends with status 101.

#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaly::util {

// Exit statuses of the whole program.
enum class ExitStatus : int {
    Success = 0,
    Usage = 2,
    NoInput = 66,   // EX_NOINPUT: the annotation input does not exist
    IoError = 74,   // EX_IOERR: no alignment input, or a read name of the wrong kind
    Stopped = 101,  // an unrecoverable condition
};

// The messages of conditions that valid input never reaches: a value that
// must be there is missing, an operation that must succeed failed. Each
// stop adds what it knows after a ": ".
inline constexpr std::string_view MISSING_VALUE = "called `Option::unwrap()` on a `None` value";
inline constexpr std::string_view FAILED_RESULT = "called `Result::unwrap()` on an `Err` value";
// The part of a FAILED_RESULT message that names a thread or a job that ended in failure.
inline constexpr std::string_view FAILED_THREAD = "called `Result::unwrap()` on an `Err` value: Any { .. }";

// Thrown by `stop`; carries the condition's message.
class StopError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stop whose cause has already been reported on standard error (a lock
// that an earlier failure left broken): the job pool and stage threads count
// it as a failure without printing it again.
class QuietStopError : public StopError {
public:
    using StopError::StopError;
};

// Stops the current thread with `message` (throws StopError).
[[noreturn]] void stop(std::string message);

// Stops the current thread like `stop`, but with a QuietStopError.
[[noreturn]] void stop_quietly(std::string message);

// Writes `message` and a line feed on standard error in one write, so that
// the messages of threads that fail at the same time do not interleave.
void print_error(std::string_view message);

// Ends the process at once with `status`, after removing the output files
// that are not finished (util/unfinished_files.hpp) and flushing standard
// streams.
[[noreturn]] void exit_process(ExitStatus status);

// Prints `message` on standard error and ends the process with status 101.
[[noreturn]] void exit_stopped(std::string_view message);

// The message of a run that ran out of memory: that of a command with a
// thread count (-t), the default, and that of one without.
inline constexpr std::string_view OUT_OF_MEMORY =
    "Out of memory: an allocation failed; lower the thread count (-t) or raise the process's memory "
    "limits";
inline constexpr std::string_view OUT_OF_MEMORY_WITHOUT_THREADS =
    "Out of memory: an allocation failed; free some memory or raise the process's memory limits";

// Makes `message` the one `exit_out_of_memory` prints from now on. Called
// once, at the start of the process, with one of the messages above: the
// handler keeps a pointer to it.
void set_out_of_memory_message(const std::string_view& message) noexcept;
void set_out_of_memory_message(std::string_view&&) = delete;  // the pointer would outlive it

// Ends the process at once with status 101 and the out-of-memory message
// (OUT_OF_MEMORY unless set otherwise), from any thread: what runs out of
// memory cannot go on, and a failure passed up would meet more of them.
// Allocates nothing. When several threads run out together, one message is
// printed.
[[noreturn]] void exit_out_of_memory() noexcept;

// Ends the process at once with status 101, from any thread while others
// run: writes `pieces` as one line in one write (no pieces: no line),
// removes the unfinished files and, unlike `exit_process`, leaves the
// standard streams unflushed, since another thread may hold their locks.
// Allocates nothing. When several threads end the process this way (or
// through `exit_out_of_memory`) together, only the first one's line is
// printed.
[[noreturn]] void exit_stopped_at_once(std::initializer_list<std::string_view> pieces) noexcept;

// Runs `body`; a StopError or any other exception escaping it ends the
// process through `exit_stopped` with the exception's message (running out
// of memory through `exit_out_of_memory`).
template <class Body>
void run_or_exit(Body&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        exit_out_of_memory();
    } catch (const std::exception& e) {
        exit_stopped(e.what());
    }
}

}  // namespace tessaly::util
