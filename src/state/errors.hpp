// Errors: recording one (raise_error), the report after a line, and the
// report of an error already pending when the run starts.
#pragma once
#include <cstdint>

namespace rill {

struct Interpreter;

// What an error was raised for, where its message stands for several
// mistakes (ERR, ERR  "func"), so that a report can say which in words; the
// message itself stays as the language has it. NONE: the message and the
// line tell.
enum class ErrorCause : uint8_t {
    NONE,
    STRING_CUT_SHORT,     // a string literal ending in \ or half a character
    HEX_ESCAPE,           // \x without its two digits and one more
    OPEN_INDEX,           // a [ without ] in an expression
    NESTED_INDEX,         // an index inside an index
    TOO_MANY_TOKENS,      // an expression beyond the token pool
    COMMAND_NOT_RUN,      // shell: the command could not run
    TOO_MANY_ARGUMENTS,   // a call with more arguments than a call takes
    TOO_FEW_ARGUMENTS,    // a built-in given fewer arguments than it needs
    UNTERMINATED_STRING,  // the message is the raw line
};

// Records an error: system.err holds the message, the error flag is set.
// Nothing unwinds: the handler returns and the run loop reports once after
// the line.
void raise_error(Interpreter& in, const char* message);
void raise_error(Interpreter& in, const char* message, ErrorCause cause);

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
