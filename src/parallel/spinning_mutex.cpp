/*
 * Wraps a pthread mutex of glibc's adaptive kind. lock stops the run when pthread_mutex_lock
 * reports an error; unlock's result is ignored, and try_lock reports only whether it took the
 * lock.
 */
#include "parallel/spinning_mutex.hpp"

#include "util/stop.hpp"

namespace tessaly::parallel {

SpinningMutex::SpinningMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // glibc's adaptive kind: a bounded spin before the sleep.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

SpinningMutex::~SpinningMutex() { pthread_mutex_destroy(&mutex_); }

void SpinningMutex::lock() {
    if (pthread_mutex_lock(&mutex_) != 0) util::stop("Failed to take a lock");
}

void SpinningMutex::unlock() { pthread_mutex_unlock(&mutex_); }

bool SpinningMutex::try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

}  // namespace tessaly::parallel
