// The counted loop: the passes of a for/next loop whose body is one line
// with a fast form of its own (a store into an element found by number, an
// operator on numbers, a copy), run as one step each: the body's fast form,
// then next's counted step, without the run loop's read and dispatch
// between the two lines.
#pragma once
#include <cstdint>

#include "state/interpreter.hpp"
#include "state/line_table.hpp"

namespace rill {

// What run_counted_loop ran: the passes (body and next each), and the
// steady kind of the body line whose fast form they took.
struct CountedLoopRun {
    uint64_t passes = 0;
    uint8_t body_kind = 0;
};

// Runs the passes of the loop whose next line, at next_position, has just
// taken its counted step back to the body (pc at the line after the for
// line), for as long as the body's fast form and the counted step both
// apply: each pass stores what the two lines would store one after the
// other, in the same order, and leaves the register and the value stack's
// result as the last body left them. Leaves pc where the run goes on: the
// line after next once the loop ends, the body or next when its fast form
// does not apply (that line then runs its usual way). The body is one line
// whose steady path goes on at next (LineEntry::steady_next), and neither
// line stores into input_cell (the console's input mode follows that
// cell after every line). Raises no error, writes nothing, requests no stop.
CountedLoopRun run_counted_loop(Interpreter& in, NextRecord& r, LineEntry* entries, int32_t next_position,
                                const double* input_cell);

}  // namespace rill
