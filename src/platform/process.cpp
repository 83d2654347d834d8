#include "platform/process.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <ctime>

#include "platform/interrupt.hpp"

extern char** environ;

namespace rill {

bool run_command(const char* command_line) {
    pid_t pid;
    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command_line), nullptr};
    if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return true;
    }
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 127 || WEXITSTATUS(status) == 126))
        return false;
    return true;
}

void sleep_milliseconds(int64_t ms) {
    if (ms <= 0) return;
    if (ms > 2147483647LL) ms = 2147483647LL;
    struct timespec t;
    t.tv_sec = static_cast<time_t>(ms / 1000);
    t.tv_nsec = static_cast<long>((ms % 1000) * 1000000L);
    // Resumed after a signal, unless Ctrl-C asked the statement to stop.
    while (nanosleep(&t, &t) != 0 && errno == EINTR && !interrupt_pending()) {
    }
}

}  // namespace rill
