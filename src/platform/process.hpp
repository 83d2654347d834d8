// Child processes, sleeping and the seed of a run's random numbers.
#pragma once
#include <cstdint>

namespace rill {

// Runs the command line with /bin/sh -c and waits for it to end. Returns
// the child's exit status, 128 + N when signal N ended it, or -1 when it
// could not be started.
int run_command(const char* command_line);

// False when the status says the command did not run: it could not be
// started, or the shell could not find or run it (127, 126).
inline bool command_ran(int status) { return status >= 0 && status != 126 && status != 127; }

// Sleeps for ms milliseconds, resumed after signals; a negative duration
// does not sleep.
void sleep_milliseconds(int64_t ms);

// A seed that differs between runs, also between runs started in the same
// second: the kernel's random source, or where it gives nothing, the clock
// in nanoseconds mixed with the process id.
uint32_t fresh_seed();

}  // namespace rill
