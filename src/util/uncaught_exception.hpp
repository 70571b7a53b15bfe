#pragma once
// An exception that nothing catches, on any thread (one that escapes a
// thread's function, on a library's own threads too, or a noexcept
// function), calls std::terminate, which by default aborts the process
// without a clean-up. Here it ends the run as a stop does instead: status
// 101, one line on standard error, the unfinished files removed.

#include <string>

namespace tessaly::util {

// Ends the process at once (`exit_stopped_at_once`) for the exception being
// handled: running out of memory as `exit_out_of_memory` does; a stop with
// its message (a quiet one with none); any other exception with the line of
// the `UncaughtExceptionLine` in force, or else "Unexpected failure: " and
// its text. Without an exception (std::terminate called alone) the line
// says so. The process's terminate handler (bin/process_start.cpp); it
// allocates nothing.
[[noreturn]] void exit_for_current_exception() noexcept;

// While it lives, `exit_for_current_exception` tells an exception other
// than a stop or running out of memory as `before`, its text, then `after`:
// for the span of a library's work whose failures, on threads of its own,
// mean more than the library's text says. One at a time.
class UncaughtExceptionLine {
public:
    UncaughtExceptionLine(std::string before, std::string after);
    ~UncaughtExceptionLine();
    UncaughtExceptionLine(const UncaughtExceptionLine&) = delete;
    UncaughtExceptionLine& operator=(const UncaughtExceptionLine&) = delete;

    [[nodiscard]] const std::string& before() const { return before_; }
    [[nodiscard]] const std::string& after() const { return after_; }

private:
    std::string before_;
    std::string after_;
};

}  // namespace tessaly::util
