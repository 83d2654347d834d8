// The counted step's shape check: whether a next line's two plans are the
// shapes counted_step runs, and what it then reads and stores.
#include "fast/counted_step.hpp"

#include "expr/plan.hpp"

namespace rill {

namespace {
// The kind every constant has, for the counted step's reading of a constant
// step or limit.
constexpr int CONSTANT_KIND = KIND_NUMBER;
}  // namespace

// Whether the plans of r's texts are the counted step's shapes, "N=N op
// step" and "for=N op limit" with N a known entry, the step and the limit
// each a constant or a known entry, both plans decoded from postfix cache
// entries: kept in r with what they read and store, for these two plans (a
// pair that is not is remembered too, unless what it lacks is an entry,
// which a later pass may find).
void check_counted_step(NextRecord& r) {
    const Plan* a = r.increment.plan;
    const Plan* b = r.test.plan;
    r.step_increment = a;
    r.step_test = b;
    r.counter = nullptr;
    auto missing = [&r] { r.step_increment = nullptr; };
    if (a == nullptr || b == nullptr || r.increment.mode != PLAN_FULL || r.test.mode != PLAN_FULL)
        return;
    if (a->quick != QuickShape::BINARY || b->quick != QuickShape::BINARY || a->simple ||
        a->to_register || b->simple || b->to_register || !a->from_cache || !b->from_cache)
        return;
    const PlanOperand& n = *a->quick_a;
    const PlanOperand& step = *a->quick_b;
    const PlanOperand& tested = *b->quick_a;
    const PlanOperand& limit = *b->quick_b;
    if (n.kind != PlanOperand::Kind::Variable || tested.kind != PlanOperand::Kind::Variable) return;
    if (n.entry == nullptr || a->target_entry == nullptr || tested.entry == nullptr ||
        b->target_entry == nullptr)
        return missing();
    if (a->target_entry != n.entry || tested.entry != n.entry || b->target != "for") return;
    // The kind and number cell the step or the limit is read from: a
    // constant's own, or a known entry's. False when the operand is neither
    // (lacks_entry set when what it lacks is its entry).
    bool lacks_entry = false;
    auto source = [&lacks_entry](const PlanOperand& o, const int*& kind, const double*& cell) {
        if (o.kind == PlanOperand::Kind::Number) {
            kind = &CONSTANT_KIND;
            cell = &o.number;
            return true;
        }
        if (o.kind != PlanOperand::Kind::Variable) return false;
        if (o.entry == nullptr) {
            lacks_entry = true;
            return false;
        }
        kind = &o.entry->kind;
        cell = &o.entry->cell;
        return true;
    };
    if (!source(step, r.step_kind, r.step_cell) || !source(limit, r.limit_kind, r.limit_cell)) {
        if (lacks_entry) missing();
        return;
    }
    r.increment_stores = a->expr_stores;
    r.test_stores = b->expr_stores;
    r.test_target = b->target_entry;
    r.for_entry = b->target_entry;
    r.step_op = a->quick_op;
    r.test_op = b->quick_op;
    r.adds_and_tests = a->quick_op == Operator::Add && b->quick_op == Operator::LessEqual;
    r.counter = n.entry;
}

}  // namespace rill
