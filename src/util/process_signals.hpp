#pragma once
// The signals that would end the process without a word in the middle of its
// work, set up once at the start of `main`.

#include <signal.h>

namespace tessaly::util {

// A file-size limit (RLIMIT_FSIZE) reached by a write ends the process with
// SIGXFSZ and no message; ignored, the write fails with EFBIG instead, and the
// writer stops the run with its message naming the file.
void set_up_signals();

// The signals that `set_up_signals` ignores, which a child process would
// inherit ignored: a program started by this one gets their default action
// back (posix_spawn's POSIX_SPAWN_SETSIGDEF).
[[nodiscard]] sigset_t signals_ignored_by_this_process();

}  // namespace tessaly::util
