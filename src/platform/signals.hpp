// Signals: a signal the parent set to be ignored stays ignored; every other
// signal whose default action ends the process first writes out what
// standard output holds (as far as it takes it without waiting), removes
// the new file of an unfinished fwrite (its target keeps its old contents)
// and gives the terminal back its settings, then ends the process with
// that same signal, so the parent sees how it ended.
#pragma once
#include <signal.h>

namespace rill {

// Installs the handlers at start-up. SIGXFSZ is ignored (unless already
// so): a write beyond the file-size limit then fails like a full disk
// instead of ending the run.
void install_signal_handlers();

// True when the parent had set sig to be ignored when the process started.
bool ignored_by_parent(int sig);

// The signals a child process gets back at their default action: those the
// process ignores for itself only (SIGXFSZ).
void child_default_signals(sigset_t* set);

}  // namespace rill
