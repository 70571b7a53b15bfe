#pragma once
// The signals that would end the process in the middle of its work, set up
// once at the start of `main`.

#include <signal.h>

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

}  // namespace tessaly::util
