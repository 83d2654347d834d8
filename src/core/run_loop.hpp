// The run loop: executes the program one line at a time, recognising each
// line once and calling its handler directly on later passes.
#pragma once

namespace rill {

struct Interpreter;

// Runs from position start (0: from the current pc) until the end marker,
// an "end" statement, a stop request or an error that stops the script.
// The run failed (run_failed, exit status 1) when an error report stopped
// it, when an error was pending before the first line, when a stop was
// requested with stop_run_failed, or when standard output was lost.
void run(Interpreter& in, int start);

// The label pre-scan: every label line and subroutine head becomes a
// number variable holding its position.
void register_labels(Interpreter& in);

// True when text has the form of an assignment.
bool is_assignment(const char* text);

}  // namespace rill
