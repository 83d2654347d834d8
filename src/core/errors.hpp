// The error report after a line, and the report of an error already
// pending when the run starts.
#pragma once

namespace rill {

struct Interpreter;

// Reports the pending error of the line just run (source line number and
// working copy as the run loop hands them over). Returns true when the
// script goes on, false when system.err.exit stops it.
bool report_error(Interpreter& in, int source_line, const char* statement);

// Prints "ERR line:" and the message of an error raised while loading.
void report_pending_error(Interpreter& in);

// Creates the system variables with their initial values.
void create_system_variables(Interpreter& in);

}  // namespace rill
