#include "platform/process.hpp"

#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/interrupt.hpp"
#include "platform/signals.hpp"

extern char** environ;

namespace rill {

int run_command(const char* command_line) {
    pid_t pid;
    char sh[] = "/bin/sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command_line), nullptr};
    // The child gets back the default action of the signals this process
    // ignores for itself only (a file-size limit ends it as it would).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    child_default_signals(&defaults);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    int failed = posix_spawn(&pid, "/bin/sh", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (failed != 0) return -1;
    int status = 0;
    for (;;) {
        pid_t r = waitpid(pid, &status, 0);
        if (r == pid) break;
        if (r < 0 && errno != EINTR) return -1;
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

uint32_t fresh_seed() {
    uint32_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed)) return seed;
    // The nanoseconds change from one run to the next; the process id tells
    // apart runs that read the same clock. The mix spreads both over all
    // the bits the generator's output is taken from.
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    uint64_t x = static_cast<uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<uint64_t>(t.tv_nsec);
    x ^= static_cast<uint64_t>(getpid()) << 32;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<uint32_t>(x ^ (x >> 32));
}

}  // namespace rill
