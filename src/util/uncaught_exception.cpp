#include "util/uncaught_exception.hpp"

#include <atomic>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "util/stop.hpp"

namespace tessaly::util {

namespace {

constexpr std::string_view UNEXPECTED = "Unexpected failure: ";

// Read by a handler that may run on any thread at any time.
std::atomic<const UncaughtExceptionLine*> g_line{nullptr};

}  // namespace

UncaughtExceptionLine::UncaughtExceptionLine(std::string before, std::string after)
    : before_(std::move(before)), after_(std::move(after)) {
    g_line.store(this);
}

UncaughtExceptionLine::~UncaughtExceptionLine() { g_line.store(nullptr); }

void exit_for_current_exception() noexcept {
    if (!std::current_exception()) {
        exit_stopped_at_once({UNEXPECTED, "std::terminate called without an active exception"});
    }
    // Rethrown as it stands: std::rethrow_exception would allocate a copy.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        exit_out_of_memory();
    } catch (const QuietStopError&) {
        // Its cause is on standard error already.
        exit_stopped_at_once({});
    } catch (const StopError& e) {
        exit_stopped_at_once({e.what()});
    } catch (const std::exception& e) {
        if (const UncaughtExceptionLine* line = g_line.load()) {
            exit_stopped_at_once({line->before(), e.what(), line->after()});
        }
        exit_stopped_at_once({UNEXPECTED, e.what()});
    } catch (...) {
        exit_stopped_at_once({UNEXPECTED, "an exception that is no std::exception"});
    }
}

}  // namespace tessaly::util
