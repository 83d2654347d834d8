// Child processes and sleeping.
#pragma once
#include <cstdint>

namespace rill {

// Runs the command line with /bin/sh -c and waits for it to end. Returns
// false when it could not be started, or the shell reports that the command
// could not be found or run (status 127 or 126).
bool run_command(const char* command_line);

// Sleeps for ms milliseconds, resumed after signals; a negative duration
// does not sleep.
void sleep_milliseconds(int64_t ms);

}  // namespace rill
