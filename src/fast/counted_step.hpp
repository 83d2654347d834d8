// The steady step of next, inline where it runs: the counted step its two
// plans make ("N=N+step" and "for=N<=limit" on numbers in known entries)
// and the jump back while "for" does not read exactly 0. next_step
// (state/handlers.hpp) is the whole step, with the plans' own way when the
// counted step does not apply.
#pragma once
#include <cmath>

#include "state/interpreter.hpp"
#include "state/line_record.hpp"
#include "expr/plan_run.hpp"

namespace rill {

// Whether the plans of r's texts are the counted step's shapes, kept in r
// with what they read and store (control/loops.cpp).
void check_counted_step(NextRecord& r);

// True when a variable's text is exactly "0".
[[gnu::always_inline]] inline bool reads_zero(const VariableEntry* e) {
    if (e == nullptr) return false;
    if (e->kind == KIND_NUMBER) return e->cell == 0 && !std::signbit(e->cell);
    return e->text[0] == '0' && e->text[1] == 0;
}

// The two plans' quick shapes run at once, with the jump back: reading and
// storing exactly what they would one after the other, "for" then read as
// next_jump reads it (the number just stored: a jump unless it is 0).
// False, having done nothing, when the counted step does not apply to the
// plans the texts run, one of them no longer holds, or one would hand over
// to a later tier (an operand holding a string).
[[gnu::always_inline]] inline bool counted_step(Interpreter& in, NextRecord& r) {
    VariableEntry* n = r.counter;
    if (n == nullptr || !r.increment_stores.holds() || !r.test_stores.holds()) return false;
    // Every kind is KIND_NUMBER or KIND_STRING: the three are numbers exactly
    // when the bits they share are KIND_NUMBER's.
    static_assert(KIND_NUMBER == 1 && KIND_STRING == 2);
    if ((n->kind & *r.step_kind & *r.limit_kind) != KIND_NUMBER) return false;
    if (r.adds_and_tests) [[likely]] {
        VariableTable::store_held_number(n, n->cell + *r.step_cell);
        bool more = n->cell <= *r.limit_cell;
        VariableTable::store_number(r.test_target, more ? 1 : 0);
        if (more) in.pc = r.for_line + 1;
        return true;
    }
    VariableTable::store_held_number(n, number_operator(r.step_op, n->cell, *r.step_cell));
    double t = number_operator(r.test_op, n->cell, *r.limit_cell);
    VariableTable::store_number(r.test_target, t);
    if (!(t == 0 && !std::signbit(t))) in.pc = r.for_line + 1;
    return true;
}

// The end of next: back to the line after the for line unless "for" reads
// exactly 0.
[[gnu::always_inline]] inline void next_jump(Interpreter& in, NextRecord& r) {
    if (r.for_entry == nullptr) r.for_entry = in.vars.find("for", 3);
    if (!reads_zero(r.for_entry)) in.pc = r.for_line + 1;
}

}  // namespace rill
