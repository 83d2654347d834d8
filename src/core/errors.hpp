// Errors: recording one (raise_error), the report after a line, and the
// report of an error already pending when the run starts.
#pragma once

namespace rill {

struct Interpreter;

// Records an error: system.err holds the message, the error flag is set.
// Nothing unwinds: the handler returns and the run loop reports once after
// the line.
void raise_error(Interpreter& in, const char* message);

// Reports the pending error of the line just run (source line number and
// working copy as the run loop hands them over). Returns true when the
// script goes on, false when system.err.exit stops it.
bool report_error(Interpreter& in, int source_line, const char* statement);

// Prints "ERR line:" and the message of an error raised while loading.
void report_pending_error(Interpreter& in);

// Ends the run as a failure (exit status 1) once the line being run has
// finished; its error report, if it raised one, comes first and is made
// whatever system.err.exit holds. For faults no script may go past (a
// limit reached).
void stop_run_failed(Interpreter& in);

}  // namespace rill
