#include "platform/signals.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console.hpp"
#include "platform/output.hpp"
#include "platform/replace_file.hpp"

namespace rill {

namespace {

// The signals whose default action ends the process and that come from
// outside it (a key, a kill, a broken pipe, a timer), besides the real-time
// signals. Faults of the process itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGTRAP, SIGSYS) keep their default action: after one of them
// the process's state cannot be trusted to write anything.
constexpr int ENDING_SIGNALS[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
    SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT,
};

// Signals found ignored at start-up, by number (0 .. NSIG - 1).
bool ignored_at_start[NSIG] = {};
bool xfsz_ignored_here = false;  // SIGXFSZ ignored by this process, not by its parent

void on_ending_signal(int sig) {
    int saved = errno;
    flush_output_from_signal();
    remove_unfinished_file();
    restore_terminal();
    // End with the signal itself: its default action, once unblocked.
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    errno = saved;
}

// Installs the handler for sig unless the parent set it to be ignored.
void handle(int sig) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) return;
    if (old.sa_handler == SIG_IGN) {
        ignored_at_start[sig] = true;
        return;
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_ending_signal;
    // While one ending signal is handled, the others wait.
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_signal_handlers() {
    for (int sig : ENDING_SIGNALS) handle(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) handle(sig);
    // A SIGCHLD ignored by the parent would leave shell no exit status to
    // wait for; its default action does nothing either.
    signal(SIGCHLD, SIG_DFL);
    struct sigaction old;
    if (sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
        ignored_at_start[SIGXFSZ] = true;
    } else {
        signal(SIGXFSZ, SIG_IGN);
        xfsz_ignored_here = true;
    }
}

bool ignored_by_parent(int sig) { return sig > 0 && sig < NSIG && ignored_at_start[sig]; }

void child_default_signals(sigset_t* set) {
    sigemptyset(set);
    if (xfsz_ignored_here) sigaddset(set, SIGXFSZ);
}

}  // namespace rill
