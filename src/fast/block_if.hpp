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

// The condition run settled into the result register: false, having
// changed nothing, when its plan is not the settled one it was examined as
// (none, or one made since), an error is pending, or an operand is not
// settled. A settled condition raises no error and writes nothing. run_if
// (control/blocks.cpp) runs it first too.
// A whole line on the steady path begins with no error pending (every line
// before it raised none or has been reported, which clears the flag):
// there the test is left out (pending_possible false).
template <bool pending_possible = true>
[[gnu::always_inline]] inline bool run_settled_condition(Interpreter& in, IfRecord& r) {
    Plan* p = r.condition.plan;
    return p != nullptr && p == r.settled && (!pending_possible || in.error_flag == 0) &&
           run_settled_operation(in, *p, r.settled_form);
}

// Where a condition of value v leads, its partner known: a true one on
// with the next line (the flag bit set), a false one with the line after
// its partner.
[[gnu::always_inline]] inline void follow_condition(Interpreter& in, double v, uint8_t& flags, int32_t jump) {
    if (v != 0)
        flags |= FLAG_CHECKED;
    else
        in.pc = jump + 1;
}

// True when the step is done: the condition ran settled and its jump was
// taken. False, having changed nothing, otherwise (as run_settled_condition,
// and a partner not searched yet).
template <bool pending_possible = true>
[[gnu::always_inline]] inline bool settled_if_step(Interpreter& in, uint8_t& flags, int32_t jump,
                                                   IfRecord& r) {
    if (jump == 0 || !run_settled_condition<pending_possible>(in, r)) return false;
    follow_condition(in, in.vars.result_register.number, flags, jump);
    return true;
}

// ELEMENT_IF: the step of a block if whose condition is an operation on an
// element whose index is settled ("if f[i]==1 then", the element found by
// number), as settled_if_step makes it: the value into the result
// register, then the jump. False, having changed nothing, otherwise.
[[gnu::always_inline]] inline bool element_if_step(Interpreter& in, uint8_t& flags, int32_t jump,
                                                   IfRecord& r) {
    Plan* p = r.condition.plan;
    double a, b, v, x;
    ValueCell* e;
    if (p == nullptr || p != r.examined || !r.element_operation || in.error_flag != 0 || jump == 0 ||
        !settled_element_operands(in, *p, a, b, x, e) || !settled_operator(p->quick_op, a, b, v))
        return false;
    p->quick_c->cell = e;
    in.vars.result_register.set_number(v);
    if (v != 0)
        flags |= FLAG_CHECKED;
    else
        in.pc = jump + 1;
    return true;
}

}  // namespace rill
