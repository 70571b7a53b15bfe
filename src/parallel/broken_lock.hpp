#pragma once
// The mark of a lock that a failure left broken: the data behind it may be
// half-updated, so every later holder stops. Only the first of them says so
// on standard error; the others stop quietly (util::QuietStopError), so that
// one failure gives one line, not one per job that waited for the lock.

#include <string>

#include "util/stop.hpp"

namespace tessaly::parallel {

class BrokenLock {
public:
    // Called by the holder that fails, while it holds the lock.
    void mark() { broken_ = true; }

    [[nodiscard]] bool broken() const { return broken_; }

    // Stops when the lock is broken: with the message `describe()` gives the
    // first time, quietly after that. Called while holding the lock, on every
    // use of it: the message is made only for a stop.
    template <class Describe>
    void stop_if_broken(Describe describe) {
        if (!broken_) return;
        const std::string message = describe();
        if (reported_) util::stop_quietly(message);
        reported_ = true;
        util::stop(message);
    }

private:
    bool broken_ = false;
    bool reported_ = false;
};

}  // namespace tessaly::parallel
