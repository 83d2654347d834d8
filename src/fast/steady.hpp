// The steady path's specializations of an assignment, inline in the run
// loop where their kinds' code runs (fast/steady_kinds.hpp), and the steps
// that choose a line's steady kind and apply the miss policy
// (fast/steady.cpp). Each fast form returns false, having done nothing,
// when its guards do not hold; the kind's twin then runs the line.
#pragma once
#include <cstdint>

#include "fast/settled_operation.hpp"
#include "expr/plan_run.hpp"
#include "state/interpreter.hpp"
#include "state/line_record.hpp"
#include "state/line_table.hpp"

namespace rill {

// COPY: a single-operand copy of a variable into a variable ("a=b"), both
// entries known. The record keeps the plan it was shaped for (copied):
// while the text runs that plan and the source holds a number, the copy is
// a store of that number (what run_settled_plan makes of it, with the
// checks that cannot change between runs made once).
[[gnu::always_inline]] inline bool copy_settled(uint8_t flags, const AssignmentRecord& r) {
    const Plan* p = r.text.plan;
    if (p != r.copied || r.text.mode != PLAN_SIMPLE || (flags & FLAG_SIMPLE_1) == 0) return false;
    const VariableEntry* source = p->quick_a->entry;
    if (source->kind != KIND_NUMBER) return false;
    VariableTable::store_number(p->target_entry, source->cell);
    return true;
}

// ELEMENT_STORE: a single-operand store into an element ("f[j]=0"), by
// store_known_element, as the plan's own quick shape does. A missing
// element, or one kept sparse, misses (the twin makes or finds it).
[[gnu::always_inline]] inline bool store_element_settled(Interpreter& in, uint8_t flags,
                                                        AssignmentRecord& r) {
    Plan* p = r.text.plan;
    return p != nullptr && r.text.mode == PLAN_SIMPLE && (flags & FLAG_SIMPLE_1) != 0 &&
           p->quick == QuickShape::ELEMENT_STORE && in.index_depth == 0 && store_known_element(in, *p);
}

// SETTLED_ASSIGN: a copy, or an operator other than ^ and %, on numbers,
// by run_settled_plan.
[[gnu::always_inline]] inline bool assign_settled(Interpreter& in, uint8_t flags, AssignmentRecord& r) {
    Plan* p = r.text.plan;
    uint8_t mode = (flags & FLAG_SIMPLE_1) != 0 ? PLAN_SIMPLE : PLAN_FULL;
    int result;
    return p != nullptr && r.text.mode == mode && run_settled_plan(in, *p, result);
}

// After a whole line of the given code ran through its record: the steady
// kind and record its own entry keeps, so that its later passes go
// straight to the record. A line whose record has the shape of a
// specialization takes it, with a full budget of misses. (entries and
// count: the line table, in which a next line's loop body is found.)
void remember_steady(const LineEntry* entries, int32_t count, LineEntry& entry, LineEntry& cache,
                     unsigned code);

// The last miss of a specialization's budget: the line runs its twin for
// a backoff, which doubles with each deoptimization of the line.
void deoptimize(LineEntry& entry);

// The position after the line at position and the lines after it that do
// nothing whenever they run (an empty line, a label, endif: their code
// known, neither an eval line nor a one-line if), an else whose endif is
// known leading past that endif: where a settled store on the line goes on.
// Skipping them changes nothing a program can see: they raise no error and
// store nothing, and the steady path is never taken under a trace.
int32_t quiet_successor(const LineEntry* entries, int32_t count, int32_t position);

}  // namespace rill
