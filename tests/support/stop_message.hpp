#pragma once
// The message of the stop that a piece of code ends with, for tests of
// failure paths.

#include <functional>
#include <string>

#include "util/stop.hpp"

namespace tessaly::test {

// What `body` stops with (util::StopError), or "(no stop)" when it returns.
inline std::string stop_message(const std::function<void()>& body) {
    try {
        body();
    } catch (const util::StopError& e) {
        return e.what();
    }
    return "(no stop)";
}

}  // namespace tessaly::test
