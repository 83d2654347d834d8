// The calculator: the built-in script that runs when rill is given no
// script. It reads a line, evaluates it and prints the answer, until end
// or the end of standard input.
#include "core/calculator_script.hpp"

#include <cstring>

#include "state/interpreter.hpp"

namespace rill {

namespace {

// The built-in calculator script.
const char* const CALCULATOR[] = {
    "system.err.output=2",
    "loop:",
    "output \">\"",
    "input str",
    "if system.io.eof then end",
    "trim str",
    "if str<>\"\" then",
    "left str,1",
    "match \"[-+(0-9]\",left",
    "if match==\"\" then",
    "if left==\"=\" then",
    "eval \"ans\"+str",
    "print ans",
    "else",
    "eval str",
    "endif",
    "else",
    "eval \"ans=\"+str",
    "print ans",
    "endif",
    "endif",
    "goto loop:",
};

}  // namespace

int calculator_prompt_position() {
    int k = 0;
    for (const char* line : CALCULATOR) {
        if (std::strcmp(line, "loop:") == 0) return k + 1;
        k++;
    }
    return 1;
}

void load_calculator(Interpreter& in) {
    reset_program(in);
    int k = 0;
    for (const char* line : CALCULATOR) in.lines.append_line(line, k++);
    in.lines.append_end_marker();
}

}  // namespace rill
