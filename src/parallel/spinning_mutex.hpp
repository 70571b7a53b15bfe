#pragma once
// A mutex that a thread which finds it held first waits for by spinning a
// little, and only then by sleeping. For locks held a fraction of a
// microsecond by many threads: putting a waiter to sleep and waking it again
// costs system calls that take many times longer than the hold itself, the
// more so on virtual machines.

#include <pthread.h>

namespace tessaly::parallel {

class SpinningMutex {
public:
    SpinningMutex();
    ~SpinningMutex();
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;

    void lock();
    void unlock();
    [[nodiscard]] bool try_lock();

private:
    pthread_mutex_t mutex_;
};

}  // namespace tessaly::parallel
