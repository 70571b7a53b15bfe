#include "util/stop.hpp"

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

}  // namespace tessaly::util
