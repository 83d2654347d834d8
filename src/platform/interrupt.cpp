#include "platform/interrupt.hpp"

#include <cstring>

namespace rill {

namespace interrupt_detail {
volatile sig_atomic_t pending = 0;
}

namespace {

struct sigaction previous;  // SIGINT's action before catching began
bool catching = false;

void on_interrupt(int) { interrupt_detail::pending = 1; }

}  // namespace

void catch_interrupts(bool on) {
    if (on == catching) return;
    if (on) {
        struct sigaction old;
        if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_interrupt;
        sigemptyset(&sa.sa_mask);
        // No SA_RESTART: a read, a sleep or a wait returns at once with
        // EINTR, and the one who waits looks at the pending interrupt.
        sa.sa_flags = 0;
        if (sigaction(SIGINT, &sa, &previous) != 0) return;
        catching = true;
    } else {
        sigaction(SIGINT, &previous, nullptr);
        catching = false;
        interrupt_detail::pending = 0;
    }
}

}  // namespace rill
