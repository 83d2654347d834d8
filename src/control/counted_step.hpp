// The steady step of next, inline where it runs: the counted step its two
// plans make ("N=N+step" and "for=N<=limit" on numbers in known entries)
// and the jump back while "for" does not read exactly 0. next_step
// (core/handlers.hpp) is the whole step, with the plans' own way when the
// counted step does not apply.
#pragma once
#include <cmath>

#include "core/interpreter.hpp"
#include "core/line_record.hpp"
#include "expr/plan_run.hpp"

namespace rill {

// Whether the plans of r's texts are the counted step's shapes, kept in r
// with what they read and store (control/loops.cpp).
bool check_counted_step(NextRecord& r);

// True when a variable's text is exactly "0".
[[gnu::always_inline]] inline bool reads_zero(const VariableEntry* e) {
    if (e == nullptr) return false;
    if (e->kind == KIND_NUMBER) return *e->number == 0 && !std::signbit(*e->number);
    return e->text[0] == '0' && e->text[1] == 0;
}

// The two plans' quick shapes run at once, reading and storing exactly
// what they would one after the other; false, having done nothing, when
// they are not the counted step's or one would hand over to a later tier.
[[gnu::always_inline]] inline bool counted_step(Interpreter& in, NextRecord& r) {
    Plan* a = r.increment.plan;
    Plan* b = r.test.plan;
    if ((a != r.step_increment || b != r.step_test) && !check_counted_step(r)) return false;
    VariableEntry* n = r.counter;
    if (n == nullptr || !plan_holds_inline(in, *a) || !plan_holds_inline(in, *b) ||
        in.stack.depth + 2 > VALUE_STACK_SLOTS || n->kind != KIND_NUMBER)
        return false;
    VariableEntry* s = r.step_entry;
    VariableEntry* l = r.limit_entry;
    if ((s != nullptr && s->kind != KIND_NUMBER) || (l != nullptr && l != n && l->kind != KIND_NUMBER))
        return false;
    double step = s != nullptr ? *s->number : r.step_value;
    if (r.adds_and_tests) [[likely]] {
        VariableTable::store_number(n, *n->number + step);
        double limit = l != nullptr ? *l->number : r.limit_value;
        VariableTable::store_number(r.test_target, *n->number <= limit ? 1 : 0);
        return true;
    }
    VariableTable::store_number(n, number_operator(a->quick_op, *n->number, step));
    double limit = l != nullptr ? *l->number : r.limit_value;
    VariableTable::store_number(r.test_target, number_operator(b->quick_op, *n->number, limit));
    return true;
}

// The end of next: back to the line after the for line unless "for" reads
// exactly 0.
[[gnu::always_inline]] inline void next_jump(Interpreter& in, NextRecord& r) {
    if (r.for_entry == nullptr) r.for_entry = in.vars.find("for", 3);
    if (!reads_zero(r.for_entry)) in.pc = r.for_line + 1;
}

}  // namespace rill
