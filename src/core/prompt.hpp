// rill on a terminal (standard input and output both terminals). The
// calculator gets a first hint, lines typed through the line editor with a
// history kept across runs and completion of keywords and variable names,
// the error's message after ERROR, and Ctrl-C that stops the running
// statement and goes back to the prompt. A script's input gets the line
// editor with a history of the session only; Ctrl-C still ends a script.
// Pipes and files are read and written as they always were.
#pragma once

namespace rill {

struct Interpreter;

// True when standard input and standard output are both terminals (and
// neither is replaced by memory, as tests do).
bool on_terminal(const Interpreter& in);

// The calculator's terminal ways, once it is loaded.
void start_prompt(Interpreter& in);

// A script's input on a terminal: the line editor, no history file.
void start_script_input(Interpreter& in);

// The program was replaced (a reset): the calculator's ways end, and lines
// are no longer kept in the history file.
void leave_prompt(Interpreter& in);

// Ctrl-C was pressed while a line of the calculator ran: the statement has
// stopped; the calculator prompts again, in blocking mode.
void back_to_prompt(Interpreter& in);

// The calculator has ended: on a terminal, a line it left unfinished at the
// end of its input (its prompt, after Ctrl-D or the last line of a pipe) is
// ended, so that what comes next starts on a line of its own.
void end_prompt(Interpreter& in);

}  // namespace rill
