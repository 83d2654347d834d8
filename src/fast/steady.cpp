// The choice of a line's steady kind, by the shapes of its record, and the
// one miss policy's deoptimization (fast/steady_kinds.hpp).
#include "fast/steady.hpp"

#include "fast/steady_kinds.hpp"
#include "state/handlers.hpp"

namespace rill {

namespace {

// SETTLED_ASSIGN's shape: a plan run_settled_plan runs (a copy, or an
// operator other than ^ and %, on numbers); anything else, and a plan made
// since, takes the record's usual way.
bool settled_shape(const Plan* p) {
    if (p == nullptr) return false;
    if (p->quick == QuickShape::COPY) return true;
    return p->quick == QuickShape::BINARY && p->quick_op != Operator::Power &&
           p->quick_op != Operator::Modulo;
}

// COPY's shape: a single-operand copy of a variable into a variable, both
// entries known.
bool copy_shape(const Evaluation& e, uint8_t flags) {
    const Plan* p = e.plan;
    return p != nullptr && e.mode == PLAN_SIMPLE && (flags & FLAG_SIMPLE_1) != 0 && p->simple &&
           p->quick == QuickShape::COPY && !p->to_register && p->target_entry != nullptr &&
           p->quick_a->kind == PlanOperand::Kind::Variable && p->quick_a->entry != nullptr;
}

// ELEMENT_STORE's shape: a single-operand store into an element.
bool element_store_shape(const Plan* p, uint8_t flags) {
    return p != nullptr && p->quick == QuickShape::ELEMENT_STORE && (flags & FLAG_SIMPLE_1) != 0;
}

// COUNTED_LOOP's shape: the loop a next line closes has one line for its
// body, an assignment (neither an eval line nor a one-line if) from which
// the lines that do nothing lead on to next.
bool counted_loop_shape(const LineEntry* entries, int32_t count, const LineEntry& entry,
                        const NextRecord& r) {
    int32_t position = static_cast<int32_t>(&entry - entries);
    int32_t body = r.for_line + 1;
    if (body >= position || body + 1 >= count) return false;
    uint32_t dispatch = LineTable::caches_of(&entries[body])->dispatch;
    return (dispatch & (NOT_EVAL | NOT_ONE_LINE_IF | 0xFFFF)) == (NOT_EVAL | NOT_ONE_LINE_IF | CODE_ASSIGN) &&
           quiet_successor(entries, count, body) == position;
}

// ELEMENT_IF's shape: a condition examined as an operation on an element.
bool element_if_shape(const IfRecord& r) {
    const Plan* p = r.condition.plan;
    return p != nullptr && p != r.settled && p == r.examined && r.element_operation;
}

}  // namespace

void remember_steady(const LineEntry* entries, int32_t count, LineEntry& entry, LineEntry& cache,
                     unsigned code) {
    LineRecord* record = cache.records[0].get();
    uint8_t kind = STEADY_NONE;
    SteadyShortcut known;
    if (code == CODE_NOTHING || code == CODE_ENDIF) {
        kind = STEADY_QUIET;
    } else if (code == CODE_ELSE) {
        if (cache.then_jump != 0) kind = STEADY_ELSE;
    } else if (record != nullptr) {
        if (code == CODE_ASSIGN) {
            if (auto* r = std::get_if<statement::ASSIGN::Record>(record)) {
                kind = STEADY_ASSIGN;
                if (settled_shape(r->text.plan)) kind = STEADY_SETTLED_ASSIGN;
                if (element_store_shape(r->text.plan, cache.then_flags)) kind = STEADY_ELEMENT_STORE;
                if (copy_shape(r->text, cache.then_flags)) {
                    kind = STEADY_COPY;
                    r->copied = r->text.plan;
                }
                known.assignment = r;
            }
        } else if (code == CODE_NEXT) {
            if ((known.next = std::get_if<statement::NEXT::Record>(record)))
                kind = counted_loop_shape(entries, count, entry, *known.next) ? STEADY_COUNTED_LOOP
                                                                              : STEADY_COUNTED_NEXT;
        } else if (code == CODE_IF) {
            if ((known.block_if = std::get_if<statement::IF::Record>(record)))
                kind = element_if_shape(*known.block_if) ? STEADY_ELEMENT_IF : STEADY_SETTLED_IF;
        } else if (code == CODE_CALL) {
            if ((known.call = std::get_if<statement::CALL::Record>(record))) kind = STEADY_BOUND_CALL;
        } else if (code == CODE_END_SUB) {
            if ((known.end_sub = std::get_if<statement::END_SUB::Record>(record))) kind = STEADY_END_SUB;
        } else if (code == CODE_GOTO) {
            if ((known.go_to = std::get_if<statement::GOTO::Record>(record))) kind = STEADY_GOTO;
        }
    }
    entry.steady = kind;
    entry.shortcut = known;
    entry.budget = MISS_BUDGET;
}

void deoptimize(LineEntry& entry) {
    entry.deopted = entry.steady;
    entry.steady = STEADY_BACKOFF;
    uint32_t backoff = static_cast<uint32_t>(FIRST_BACKOFF) << entry.backoff_shift;
    entry.budget = static_cast<uint16_t>(backoff < LAST_BACKOFF ? backoff : LAST_BACKOFF);
    if (backoff < LAST_BACKOFF) entry.backoff_shift++;
}

int32_t quiet_successor(const LineEntry* entries, int32_t count, int32_t position) {
    int32_t next = position + 1;
    for (int hops = 0; hops < 64 && next + 1 < count; hops++) {
        if (static_cast<unsigned char>(entries[next].text[0]) == 0xFF) break;
        const LineEntry& cache = *LineTable::caches_of(&entries[next]);
        if ((cache.dispatch & (NOT_EVAL | NOT_ONE_LINE_IF)) != (NOT_EVAL | NOT_ONE_LINE_IF)) break;
        unsigned code = cache.dispatch & 0xFF;
        if (code == CODE_NOTHING || code == CODE_ENDIF) {
            next++;
        } else if (code == CODE_ELSE && cache.then_jump > next && cache.then_jump + 1 < count) {
            next = cache.then_jump + 1;
        } else {
            break;
        }
    }
    return next;
}

}  // namespace rill
