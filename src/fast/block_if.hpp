// The steady step of a block if, inline where it runs: a condition whose
// plan has the settled shape (fast/settled_operation.hpp) evaluated
// into the result register, then the jump the condition chooses, when the
// partner is known. run_if (state/handlers.hpp) is the whole step.
#pragma once
#include <cstdint>

#include "fast/settled_operation.hpp"
#include "expr/plan_run.hpp"
#include "state/interpreter.hpp"
#include "state/line_record.hpp"
#include "state/statements.hpp"

namespace rill {

// True when the step is done: the condition ran settled, and a true one
// goes on with the next line (the flag bit set), a false one with the line
// after its partner. False, having changed nothing, otherwise: no settled
// plan, an error pending, a partner not searched yet, an operand that is
// not settled.
// A settled step raises no error and writes nothing.
// An operation on an element ("if f[i]==1 then") whose index is settled
// runs the same way (run_settled_element_binary, which run_quick tries
// first).
[[gnu::always_inline]] inline bool settled_if_step(Interpreter& in, uint8_t& flags, int32_t jump,
                                                   IfRecord& r) {
    Plan* p = r.condition.plan;
    if (p == nullptr || in.error_flag != 0 || jump == 0) return false;
    if (p == r.settled) {
        if (!run_settled_operation(in, *p, r.settled_form)) return false;
    } else if (p != r.examined || !r.element_operation || !run_settled_element_binary(in, *p, nullptr)) {
        return false;
    }
    if (in.vars.result_register.number != 0)
        flags |= FLAG_CHECKED;
    else
        in.pc = jump + 1;
    return true;
}

}  // namespace rill
