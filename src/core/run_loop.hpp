// The run loop: executes the program one line at a time, recognising each
// line once and running its record on later passes.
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

// The name the label pre-scan registers for a line (its first word with
// the indexes rewritten, when that begins with '@' or ends with ':'), into
// name (MAX_TEXT + 1 bytes). False when the line registers nothing.
bool label_of_line(Interpreter& in, const char* text, char* name);

// Cuts a one-line if ("if COND then A else B") in place: the line keeps the
// condition part ("if COND"), then_part and else_part point at the two
// statements (empty when absent). False, the line untouched, when the line
// has no " then ".
bool split_one_line_if(char* line, const char*& then_part, const char*& else_part);

}  // namespace rill
