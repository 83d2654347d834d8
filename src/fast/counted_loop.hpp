// The counted loop: the passes of a for/next loop whose body is one line
// with a fast form of its own (a store into an element found by number, an
// operator on numbers, a copy), or a block if whose false condition leads
// to next, run as one step each: the body's fast form, then next's counted
// step, without the run loop's read and dispatch between the two lines.
#pragma once
#include <cstdint>

#include "state/interpreter.hpp"
#include "state/line_table.hpp"

namespace rill {

// Runs the passes of the loop whose next line (next_line, its entry in the
// line table, at the position in.current_position) has just taken its
// counted step back to the body (pc at the line after the for line), for
// as long as the body's fast form and the counted step both apply: each
// pass stores what the two lines would store one after the other, in the
// same order, and leaves the register and the value stack's result as the
// last body left them. Leaves pc where the run goes on: the line after
// next once the loop ends, the body or next when its fast form does not
// apply (that line then runs its usual way), the line after the if when
// its condition is true. The body is one line whose steady path goes on at
// next (LineEntry::steady_next) or an if whose partner's line is followed
// by next, and neither line
// stores into the console's input cell (the input mode follows that cell
// after every line). Raises no error, writes nothing, requests no stop.
// With statistics, each pass counts as taken by the counted loop, the
// counted step and the body's fast form. Returns the passes.
uint64_t run_counted_loop(Interpreter& in, NextRecord& r, LineEntry* next_line);

}  // namespace rill
