#include "util/process_signals.hpp"

#include "util/unfinished_files.hpp"

namespace tessaly::util {

namespace {

constexpr int IGNORED[] = {SIGXFSZ};
// Every signal whose default action ends the process and that a user, a
// terminal, a pipe or a limit sends to a run (SIGKILL cannot be caught).
constexpr int ENDING[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGTERM, SIGALRM,
                          SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

// Runs with the signal's default action back (SA_RESETHAND): raised again,
// the signal ends the process as soon as the handler returns.
extern "C" void remove_unfinished_files_and_end(int signal) {
    remove_unfinished_files();
    (void)::raise(signal);
}

void on_ending_signal_remove_unfinished_files(int signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = remove_unfinished_files_and_end;
    // One clean-up at a time, whatever else arrives meanwhile.
    sigemptyset(&action.sa_mask);
    for (const int other : ENDING) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    (void)::sigaction(signal, &action, nullptr);
}

}  // namespace

void set_up_signals() {
    for (const int signal : IGNORED) (void)::signal(signal, SIG_IGN);
    for (const int signal : ENDING) on_ending_signal_remove_unfinished_files(signal);
}

EndingSignalsHeld::EndingSignalsHeld() noexcept {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : ENDING) sigaddset(&ending, signal);
    (void)::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { (void)::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

sigset_t signals_ignored_by_this_process() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : IGNORED) sigaddset(&set, signal);
    return set;
}

}  // namespace tessaly::util
