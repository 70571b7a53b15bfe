// An exception that nothing catches ends the process with status 101 and
// one line, on whatever thread it escapes, instead of an abort.

#include "util/uncaught_exception.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <latch>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "util/stop.hpp"

namespace tessaly::util {
namespace {

// `text` as a regular expression that matches it.
std::string escaped(std::string_view text) {
    std::string pattern;
    for (const char c : text) {
        // Each regular-expression metacharacter gets a backslash before it, so the expected line
        // is matched literally: "a (b)" becomes "a \(b\)".
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

// Runs `body` on a thread of its own, with the process's terminate handler.
void on_a_thread(const std::function<void()>& body) {
    // The handler is set before the thread starts, so an exception escaping the body goes through
    // exit_for_current_exception rather than the default abort.
    std::set_terminate(exit_for_current_exception);
    std::thread(body).join();
}

class UncaughtException : public ::testing::Test {
protected:
    // The threadsafe style re-runs the test binary for each death test instead of forking the
    // current process, which matters once threads have been started.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(UncaughtException, EndsTheProcessWithOneLineThatNamesIt) {
    struct Case {
        std::string what;
        std::function<void()> body;
        std::string line;  // on standard error, line feed included
    };
    // Each case is one way for a thread to fail and the whole of what standard error must then
    // show; every case exits with status 101.
    const std::vector<Case> cases = {
        {"any exception", [] { throw std::runtime_error("no room"); }, "Unexpected failure: no room\n"},
        {"a stop", [] { stop("The input is damaged"); }, "The input is damaged\n"},
        {"a quiet stop", [] { stop_quietly("said before"); }, ""},
        {"running out of memory", [] { throw std::bad_alloc(); }, std::string(OUT_OF_MEMORY) + "\n"},
        {"no std::exception", [] { throw 7; }, "Unexpected failure: an exception that is no std::exception\n"},
        {"no exception", [] { std::terminate(); },
         "Unexpected failure: std::terminate called without an active exception\n"},
        {"a line in force",
         [] {
             // While an UncaughtExceptionLine lives, an escaping exception's message is put
             // between its two parts instead of after the default prefix; a stop still prints its
             // own line, and once the object is gone the default returns.
             const UncaughtExceptionLine line("the pool failed (", "); do less");
             throw std::runtime_error("no room");
         },
         "the pool failed (no room); do less\n"},
        {"a stop while a line is in force",
         [] {
             const UncaughtExceptionLine line("the pool failed (", "); do less");
             stop("The input is damaged");
         },
         "The input is damaged\n"},
        {"a line no longer in force",
         [] {
             { const UncaughtExceptionLine line("the pool failed (", "); do less"); }
             throw std::runtime_error("no room");
         },
         "Unexpected failure: no room\n"},
    };
    for (const Case& c : cases) {
        // The pattern is anchored at both ends, so the line must be all the child writes to
        // standard error; an empty line means nothing at all.
        EXPECT_EXIT(on_a_thread(c.body), ::testing::ExitedWithCode(101), "^" + escaped(c.line) + "$") << c.what;
    }
}

TEST_F(UncaughtException, ThreadsThatFailTogetherPrintOneLine) {
    const auto fail_together = [] {
        std::set_terminate(exit_for_current_exception);
        constexpr int THREADS = 8;
        std::latch start(THREADS);
        std::vector<std::thread> threads;
        for (int i = 0; i < THREADS; ++i) {
            threads.emplace_back([&start, i] {
                // All eight threads wait at the latch until every one has arrived, so their
                // exceptions escape as close together as possible.
                start.arrive_and_wait();
                if (i % 2 == 0) throw std::bad_alloc();
                throw std::runtime_error("no room on thread " + std::to_string(i));
            });
        }
        for (std::thread& thread : threads) thread.join();
    };
    // Only one line may appear: either the out-of-memory line of an even thread or the message of
    // an odd thread, whichever thread gets there first.
    EXPECT_EXIT(fail_together(), ::testing::ExitedWithCode(101),
                "^(" + escaped(OUT_OF_MEMORY) + "|Unexpected failure: no room on thread [0-9])\n$");
}

}  // namespace
}  // namespace tessaly::util
