#include "fast/counted_loop.hpp"

#include "expr/plan_run.hpp"
#include "fast/block_if.hpp"
#include "fast/stats.hpp"
#include "fast/steady_kinds.hpp"

namespace rill {

namespace {

// next's counted step as its fast form makes it (fast/counted_step.hpp,
// the operators + and <=), with what every pass reads at hand. The kinds
// it checks are those of the counter, the step and the limit: every store
// of the loop's passes stores a number, so that kinds found to be numbers
// when the loop is entered stay numbers; the two plans' stamps are checked
// on every pass, since a store may be into their postfix cache entries.
// Nothing but the step stores into the counter and "for" (the body's
// target is neither, and they are two entries): their numbers and store
// counts are kept at hand and stored on every pass, never read back.
struct LoopStep {
    VariableEntry* counter;
    VariableEntry* test_target;
    const double* step;
    const double* limit;
    const uint32_t* increment_count;
    uint32_t increment_seen;
    const uint32_t* test_count;
    uint32_t test_seen;
    double count;
    uint32_t count_stores;
    uint32_t test_stores;

    explicit LoopStep(const NextRecord& r)
        : counter(r.counter),
          test_target(r.test_target),
          step(r.step_cell),
          limit(r.limit_cell),
          increment_count(r.increment_stores.counter),
          increment_seen(r.increment_stores.seen),
          test_count(r.test_stores.counter),
          test_seen(r.test_stores.seen),
          count(r.counter->cell),
          count_stores(r.counter->version),
          test_stores(r.test_target->version) {}

    // What the pass goes on with.
    enum Outcome { MISSED, BACK, ENDED };
    [[gnu::always_inline]] Outcome run() {
        if (*increment_count != increment_seen || *test_count != test_seen) return MISSED;
        count += *step;
        counter->cell = count;
        counter->version = ++count_stores;
        bool more = count <= *limit;
        test_target->kind = KIND_NUMBER;
        test_target->version = ++test_stores;
        test_target->cell = more ? 1 : 0;
        return more ? BACK : ENDED;
    }
};

// Where the run goes on after a pass that did not go back to the body.
int32_t after_pass(LoopStep::Outcome o, int32_t body_position, int32_t next_position) {
    if (o == LoopStep::MISSED) return next_position;
    return o == LoopStep::ENDED ? next_position + 1 : body_position;
}

// The body "f[j]=v" (STEADY_ELEMENT_STORE): a single-operand store into an
// element whose index is settled, of a constant or of a variable holding a
// number. An element not made yet is made, as the store's fast form makes
// it (store_settled_element); an index that is no plain key ends the
// passes there.
// (COUNTED: the index is the counter, read where the step keeps it.)
template <bool COUNTED>
[[gnu::noinline]] uint64_t element_store_loop(Interpreter& in, LoopStep step, PlanOperand& t, const double* value,
                                              int32_t body_position, int32_t next_position) {
    const VariableEntry* index = t.settled_index;
    ElementStore& elements = *t.elements;
    uint64_t passes = 0;
    double x = 0, v = 0;
    ValueCell* c = nullptr;
    LoopStep::Outcome o;
    bool body_missed = false;
    // The segment of the last key (segment s holds the keys from first =
    // 2^s - 1 to 2 * first), found again when a key falls outside it.
    ValueCell* cells = nullptr;
    uint32_t first = 0;
    for (;;) {
        double key = COUNTED ? step.count : index->cell;
        ValueCell* cell = nullptr;
        // A zero of either sign is the key "0".
        if (key >= 0 && key < static_cast<double>(ELEMENT_KEY_LIMIT)) {
            uint32_t k = static_cast<uint32_t>(key);
            if (static_cast<double>(k) == key) {
                uint32_t offset = k - first;
                if (offset > first || cells == nullptr) {
                    int seg = 31 - __builtin_clz(k + 1);
                    cells = elements.segments[seg];
                    first = (uint32_t{1} << seg) - 1;
                    offset = k - first;
                }
                if (cells != nullptr) {
                    cell = cells + offset;
                    if (cell->kind != KIND_NUMBER) cell = cell->kind == KIND_FORWARD ? cell->full() : nullptr;
                }
            }
        }
        if (cell == nullptr) [[unlikely]] {
            // An element not made yet, kept sparse, or no plain key.
            cell = make_plain_element(in.vars, elements, key);
            if (cell == nullptr) {
                body_missed = true;
                break;
            }
        }
        v = *value;
        VariableTable::store_number(cell, v);
        x = key;
        c = cell;
        passes++;
        o = step.run();
        if (o != LoopStep::BACK) break;
    }
    if (passes == 0) return 0;
    in.pc = body_missed ? body_position : after_pass(o, body_position, next_position);
    // As the last store left them: the index in the register, the value as
    // the store's result, the element found.
    in.vars.result_register.set_number(x);
    in.stack.result.set_number(v);
    t.cell = c;
    return passes;
}

uint64_t element_store_passes(Interpreter& in, const LoopStep& step, Plan& p, int32_t body_position,
                              int32_t next_position) {
    PlanOperand& t = p.target_element;
    const VariableEntry* index = t.settled_index;
    if (index == nullptr || index->kind != KIND_NUMBER || p.quick_a == nullptr || in.index_depth != 0) return 0;
    const PlanOperand& q = *p.quick_a;
    const double* value;
    if (q.kind == PlanOperand::Kind::Number)
        value = &q.number;
    else if (q.kind == PlanOperand::Kind::Variable && q.entry != nullptr && q.entry->kind == KIND_NUMBER)
        value = &q.entry->cell;
    else
        return 0;
    if (index == step.counter) return element_store_loop<true>(in, step, t, value, body_position, next_position);
    return element_store_loop<false>(in, step, t, value, body_position, next_position);
}

// The number an operand of the body's operation reads on every pass (its
// kind checked once): a constant's own, a known entry's cell, or 0 for a
// variable found missing (no entry is made by the passes).
const double* operand_cell(const PlanOperand& o) {
    static const double ZERO = 0.0;
    if (o.kind == PlanOperand::Kind::Number) return &o.number;
    if (o.kind != PlanOperand::Kind::Variable) return nullptr;
    if (o.entry == nullptr) return o.missing.holds() ? &ZERO : nullptr;
    return o.entry->kind == KIND_NUMBER ? &o.entry->cell : nullptr;
}

// The passes of "x=a op b" (or "x=a": op Copy), op given as a constant so
// that its one case is inlined.
enum class BodyOp { Copy, Add, Subtract, Multiply, Other };
template <BodyOp K>
[[gnu::noinline]] uint64_t operation_loop(Interpreter& in, LoopStep step, VariableEntry* target, const double* a,
                        const double* b, Operator op, const uint32_t* plan_count, uint32_t plan_seen,
                        int32_t body_position, int32_t next_position) {
    uint64_t passes = 0;
    for (;;) {
        if (*plan_count != plan_seen) {
            in.pc = body_position;
            return passes;
        }
        double v;
        if constexpr (K == BodyOp::Copy) v = *a;
        if constexpr (K == BodyOp::Add) v = *a + *b;
        if constexpr (K == BodyOp::Subtract) v = *a - *b;
        if constexpr (K == BodyOp::Multiply) v = *a * *b;
        if constexpr (K == BodyOp::Other) v = number_operator(op, *a, *b);
        VariableTable::store_number(target, v);
        passes++;
        LoopStep::Outcome o = step.run();
        if (o != LoopStep::BACK) {
            in.pc = after_pass(o, body_position, next_position);
            return passes;
        }
    }
}

// The body "x=a op b" or "x=a" (STEADY_SETTLED_ASSIGN, STEADY_COPY), as
// run_settled_plan and the copy's fast form run it.
uint64_t operation_passes(Interpreter& in, const LoopStep& step, const AssignmentRecord& r, uint8_t flags,
                          uint8_t kind, const double* input_cell, int32_t body_position, int32_t next_position) {
    Plan& p = *r.text.plan;
    bool simple = (flags & FLAG_SIMPLE_1) != 0;
    if (r.text.mode != (simple ? PLAN_SIMPLE : PLAN_FULL) || p.to_register || p.target_entry == nullptr ||
        &p.target_entry->cell == input_cell || p.target_entry == step.counter || p.target_entry == step.test_target)
        return 0;
    if (kind == STEADY_COPY && (&p != r.copied || !simple)) return 0;
    // The plan's guard: none for a single-operand store; for a full
    // evaluation settled_plan_holds, whose stores stamp of a postfix cache
    // entry is checked again on every pass (a name found missing stays
    // missing: no pass makes an entry).
    static const uint32_t NO_COUNT = 0;
    const uint32_t* plan_count = &NO_COUNT;
    uint32_t plan_seen = 0;
    if (!p.simple) {
        if (!settled_plan_holds(p)) return 0;
        if (p.from_cache) {
            plan_count = p.expr_stores.counter;
            plan_seen = p.expr_stores.seen;
        }
    }
    const double* a = operand_cell(*p.quick_a);
    if (a == nullptr) return 0;
    VariableEntry* target = p.target_entry;
    auto loop = [&](auto k, const double* b) {
        return operation_loop<decltype(k)::value>(in, step, target, a, b, p.quick_op, plan_count, plan_seen,
                                                  body_position, next_position);
    };
    if (p.quick == QuickShape::COPY) return loop(std::integral_constant<BodyOp, BodyOp::Copy>{}, a);
    if (p.quick != QuickShape::BINARY || p.quick_op == Operator::Power || p.quick_op == Operator::Modulo)
        return 0;
    const double* b = operand_cell(*p.quick_b);
    if (b == nullptr) return 0;
    switch (p.quick_op) {
        case Operator::Add: return loop(std::integral_constant<BodyOp, BodyOp::Add>{}, b);
        case Operator::Subtract: return loop(std::integral_constant<BodyOp, BodyOp::Subtract>{}, b);
        case Operator::Multiply: return loop(std::integral_constant<BodyOp, BodyOp::Multiply>{}, b);
        default: return loop(std::integral_constant<BodyOp, BodyOp::Other>{}, b);
    }
}

// The body a block if whose false condition leads to next (the line
// after its partner is next): STEADY_ELEMENT_IF or STEADY_SETTLED_IF. Each
// pass takes the condition's fast form and, while it is false, the counted
// step; a true one ends the passes at the line after the if (taken set:
// the condition's fast form was taken once more than the passes).
template <uint8_t KIND>
[[gnu::noinline]] uint64_t if_loop(Interpreter& in, LoopStep step, IfRecord& r, uint8_t& flags, int32_t jump,
                                   int32_t body_position, int32_t next_position, bool& taken) {
    uint64_t passes = 0;
    for (;;) {
        in.pc = body_position + 1;
        bool done = KIND == STEADY_ELEMENT_IF ? element_if_step(in, flags, jump, r) : settled_if_step(in, flags, jump, r);
        if (!done) {
            in.pc = body_position;
            return passes;
        }
        if (in.pc != next_position) {
            taken = true;
            return passes;
        }
        passes++;
        LoopStep::Outcome o = step.run();
        if (o != LoopStep::BACK) {
            in.pc = after_pass(o, body_position, next_position);
            return passes;
        }
    }
}

}  // namespace

uint64_t run_counted_loop(Interpreter& in, NextRecord& r, LineEntry* next_line) {
    int32_t next_position = in.current_position;
    int32_t body_position = r.for_line + 1;
    if (!r.adds_and_tests || r.counter == nullptr || body_position >= next_position) return 0;
    LineEntry& body = next_line[body_position - next_position];
    const double* input_cell = in.inputblock_cell;
    if (&r.counter->cell == input_cell || &r.test_target->cell == input_cell || r.counter == r.test_target)
        return 0;
    uint8_t kind = body.steady;
    if (kind == STEADY_ELEMENT_IF || kind == STEADY_SETTLED_IF) {
        LineEntry& cache = *LineTable::caches_of(&body);
        int32_t jump = cache.then_jump;
        if (jump == 0 || jump + 1 != next_position) return 0;
        LoopStep step(r);
        bool taken = false;
        IfRecord& condition = *body.shortcut.block_if;
        uint64_t passes =
            kind == STEADY_ELEMENT_IF
                ? if_loop<STEADY_ELEMENT_IF>(in, step, condition, cache.then_flags, jump, body_position,
                                             next_position, taken)
                : if_loop<STEADY_SETTLED_IF>(in, step, condition, cache.then_flags, jump, body_position,
                                             next_position, taken);
        if (in.stats != nullptr && passes + taken != 0) {
            in.stats->by_kind[STEADY_COUNTED_LOOP].taken += passes;
            in.stats->by_kind[STEADY_COUNTED_NEXT].taken += passes;
            in.stats->by_kind[kind].taken += passes + taken;
            in.stats->mark(body_position, RunStats::LINE_SPECIALIZED);
        }
        return passes;
    }
    if (body.steady_next != next_position) return 0;
    const AssignmentRecord* a = body.shortcut.assignment;
    if (kind != STEADY_ELEMENT_STORE && kind != STEADY_SETTLED_ASSIGN && kind != STEADY_COPY) return 0;
    if (a->text.plan == nullptr) return 0;
    uint8_t flags = LineTable::caches_of(&body)->then_flags;
    LoopStep step(r);
    uint64_t passes;
    if (kind == STEADY_ELEMENT_STORE) {
        Plan& p = *a->text.plan;
        if (a->text.mode != PLAN_SIMPLE || (flags & FLAG_SIMPLE_1) == 0 || p.quick != QuickShape::ELEMENT_STORE)
            return 0;
        passes = element_store_passes(in, step, p, body_position, next_position);
    } else {
        passes = operation_passes(in, step, *a, flags, kind, input_cell, body_position, next_position);
    }
    if (in.stats != nullptr && passes != 0) {
        // Each pass took the body's fast form and the counted step.
        in.stats->by_kind[STEADY_COUNTED_LOOP].taken += passes;
        in.stats->by_kind[STEADY_COUNTED_NEXT].taken += passes;
        in.stats->by_kind[kind].taken += passes;
        in.stats->mark(body_position, RunStats::LINE_SPECIALIZED);
    }
    return passes;
}

}  // namespace rill
