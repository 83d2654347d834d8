// Ctrl-C in the calculator: while the calculator runs on a terminal, SIGINT
// does not end the process but asks the running statement to stop, and the
// calculator goes back to its prompt. Everywhere else SIGINT keeps the
// action it had (ending the process, or ignored when the parent ignored it).
#pragma once
#include <signal.h>

namespace rill {

namespace interrupt_detail {
extern volatile sig_atomic_t pending;
}

// Turns the catching of SIGINT on or off. Turning it on leaves a SIGINT
// that was ignored at start ignored; turning it off gives SIGINT back the
// action it had and drops an interrupt not yet taken.
void catch_interrupts(bool on);

// True when Ctrl-C was pressed and no one has taken it yet.
inline bool interrupt_pending() { return interrupt_detail::pending != 0; }

// Takes the pending interrupt: true when there was one.
inline bool take_interrupt() {
    if (interrupt_detail::pending == 0) return false;
    interrupt_detail::pending = 0;
    return true;
}

}  // namespace rill
