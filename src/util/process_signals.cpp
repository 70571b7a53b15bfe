#include "util/process_signals.hpp"

namespace tessaly::util {

namespace {
constexpr int IGNORED[] = {SIGXFSZ};
}  // namespace

void set_up_signals() {
    for (const int signal : IGNORED) (void)::signal(signal, SIG_IGN);
}

sigset_t signals_ignored_by_this_process() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : IGNORED) sigaddset(&set, signal);
    return set;
}

}  // namespace tessaly::util
