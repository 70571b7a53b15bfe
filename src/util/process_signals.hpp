#pragma once
// The signals that would end the process in the middle of its work, set up
// once at the start of `main`.

#include <signal.h>

#include <atomic>

namespace tessaly::util {

// A file-size limit (RLIMIT_FSIZE) reached by a write ends the process with
// SIGXFSZ and no message: it is ignored, so that the write fails with EFBIG
// instead and the writer stops the run with its message naming the file.
// The signals that end a process (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM,
// SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF), unless they are
// ignored (as for a program started in the background), first remove the
// output files that are not finished and let the name locks go, then end the
// process as they would have.
void set_up_signals();

// The signals that `set_up_signals` ignores, which a child process would
// inherit ignored: a program started by this one gets their default action
// back (posix_spawn's POSIX_SPAWN_SETSIGDEF).
[[nodiscard]] sigset_t signals_ignored_by_this_process();

// While it lives, the signals that `set_up_signals` ends the process with
// wait on this thread: a file that the thread makes and records for removal
// meanwhile is made and recorded in one step, as the clean-up of a signal
// sees it. A clean-up that runs on another thread meanwhile waits for that
// step to end (`settled_state`).
class EndingSignalsHeld {
public:
    EndingSignalsHeld() noexcept;
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// The state of a record of a file once no thread is making the file: waits
// while `state` is `making`, which a thread sets only under
// EndingSignalsHeld, so that the wait never holds up the thread it waits
// for. Safe in a signal handler.
inline int settled_state(const std::atomic<int>& state, int making) noexcept {
    int now = state.load();
    while (now == making) now = state.load();
    return now;
}

}  // namespace tessaly::util
