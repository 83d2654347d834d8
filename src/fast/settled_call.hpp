// The fast forms of a call line and of "_@": a settled call whose every
// step is a number's (SETTLED_CALL) and the end of a frame that holds
// numbers of known entries (NUMBER_END_SUB). Each checks everything before
// its first store and gives false, having changed nothing, when a check
// fails; run_call and run_end_sub (state/handlers.hpp), their twins, then
// do the whole step.
#pragma once

#include "state/interpreter.hpp"
#include "state/line_record.hpp"

namespace rill {

// Whether a bound call is settled (CallRecord::settled), and what its fast
// form reads: checked by the bound steps after the one argument has run,
// with @this's entry known.
void settle_call(const Interpreter& in, CallRecord& r);

// Whether a call is settled and the variables it saves hold numbers now:
// the shape enter_settled_call takes.
bool settled_on_numbers(const CallRecord& r);

// The call made: "#" stored, the argument evaluated into its variable,
// the result variable and the parameters saved and bound, the frame
// pushed (CallFrame::NUMBERS set), and the run goes on at the body, with
// @this the head's position. Neither stores into system.io.inputblock
// (a settled call saves no such variable), so that the console's input
// mode needs no look after them.
bool enter_settled_call(Interpreter& in, CallRecord& r);

// The frame popped, the parameters restored (the top first), "this"
// delivered into the result variable, the caller's @this restored, and the
// run goes on after the call.
bool end_number_frame(Interpreter& in, EndSubRecord& r);

}  // namespace rill
