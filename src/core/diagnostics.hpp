// Messages that name the file and line a statement came from, on standard
// error, in the form compilers and linters use (FILE:LINE: TEXT): the trace
// of executed lines and error output mode 3.
#pragma once
#include <cstdint>
#include <string>

#include "state/line_table.hpp"

namespace rill {

struct Interpreter;

// The error output mode that writes reports to standard error.
constexpr double ERROR_OUTPUT_STDERR = 3;

// Writes a message of the interpreter's text (Shift-JIS) to standard error,
// converted when messages go out as UTF-8. Standard output is flushed first
// so that the two streams read in order when they go to the same place.
void write_message(Interpreter& in, const std::string& text);

// Appends "FILE:LINE: " for a place of the current program to out.
void append_place(const Interpreter& in, SourcePlace at, std::string& out);

// --trace: the line at a position, as stored, before it runs.
void trace_line(Interpreter& in, int32_t position);

// Error output mode 3: "FILE:LINE: MESSAGE (SOURCE)" for the line just run
// (its working copy as the source); a line whose program a load replaced
// is named by the new program's loading error, or else by the load line.
void report_error_at_place(Interpreter& in, const char* message, const char* statement);

// Mode 3 for an error pending before the first line: the label the
// pre-scan could not make, or the unterminated string the loader met,
// named by its place.
void report_pending_at_place(Interpreter& in, const char* message);

}  // namespace rill
