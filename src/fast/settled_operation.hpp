// The commonest texts of a block if's condition and of a call's argument,
// "if=n<2", "if=n%2==0", "\xFF=n-1": a constant or a variable, or one or
// two operators other than ^ on them, grouped to the left. A statement that has seen
// its plan take this shape (plans never change their shape) runs it here
// with only the checks that can change between runs and without a call;
// the steps and the result are those run_plan makes for the shape, and
// anything these checks do not cover is left to it.
#pragma once
#include <cmath>
#include <cstdint>

#include "base/numbers.hpp"
#include "state/settled_form.hpp"
#include "state/interpreter.hpp"
#include "expr/plan.hpp"
#include "expr/plan_run.hpp"
#include "values/variant.hpp"

namespace rill {

// The shape, when a plan has it: a full evaluation of "a", "a op b" or
// "a op b op c", each operand a constant or a variable, no operator ^;
// the commonest of them, "variable op constant", runs with fewer tests.
inline SettledForm settled_form(const Plan& plan) {
    auto operand = [](const PlanOperand* o) {
        return o->kind == PlanOperand::Kind::Number || o->kind == PlanOperand::Kind::Variable;
    };
    if (plan.simple) return SettledForm::NONE;
    switch (plan.quick) {
        case QuickShape::COPY: return operand(plan.quick_a) ? SettledForm::ANY : SettledForm::NONE;
        case QuickShape::BINARY:
            if (plan.quick_op == Operator::Power) return SettledForm::NONE;
            if (plan.quick_a->kind == PlanOperand::Kind::Variable &&
                plan.quick_b->kind == PlanOperand::Kind::Number)
                return SettledForm::VARIABLE_CONSTANT;
            return operand(plan.quick_a) && operand(plan.quick_b) ? SettledForm::ANY
                                                                  : SettledForm::NONE;
        case QuickShape::CHAIN:
            if (plan.quick_op == Operator::Power || plan.quick_op2 == Operator::Power)
                return SettledForm::NONE;
            return operand(plan.quick_a) && operand(plan.quick_b) && operand(plan.quick_c)
                       ? SettledForm::ANY
                       : SettledForm::NONE;
        default: return SettledForm::NONE;
    }
}

// number_operator's result for the operators of the shape, without a
// call: each operator is handed to it as a constant, so that its one case
// is inlined; a remainder of two exact integers as remainder_of computes
// it, false for any other remainder (which takes fmod on the general
// path).
[[gnu::always_inline]] inline bool settled_operator(Operator op, double a, double b, double& v) {
    switch (op) {
        case Operator::Add: v = number_operator(Operator::Add, a, b); return true;
        case Operator::Subtract: v = number_operator(Operator::Subtract, a, b); return true;
        case Operator::Multiply: v = number_operator(Operator::Multiply, a, b); return true;
        case Operator::Divide: v = number_operator(Operator::Divide, a, b); return true;
        case Operator::Equal: v = number_operator(Operator::Equal, a, b); return true;
        case Operator::NotEqual: v = number_operator(Operator::NotEqual, a, b); return true;
        case Operator::Less: v = number_operator(Operator::Less, a, b); return true;
        case Operator::Greater: v = number_operator(Operator::Greater, a, b); return true;
        case Operator::LessEqual: v = number_operator(Operator::LessEqual, a, b); return true;
        case Operator::GreaterEqual: v = number_operator(Operator::GreaterEqual, a, b); return true;
        case Operator::And: v = number_operator(Operator::And, a, b); return true;
        case Operator::Or: v = number_operator(Operator::Or, a, b); return true;
        case Operator::Modulo: {
            if (!(is_exact_integer(a) && is_exact_integer(b) && b != 0)) return false;
            int64_t r = static_cast<int64_t>(a) % static_cast<int64_t>(b);
            v = r != 0 ? static_cast<double>(r) : (std::signbit(a) ? -0.0 : 0.0);
            return true;
        }
        case Operator::Power: break;  // not of the shape
    }
    return false;
}

// The value a plan of the shape (of the given form) computes: false when
// the plan does not hold by the checks that need no lookup, an operand is
// not settled (settled_value; the variable of "variable op constant" must
// have its entry) or a remainder needs fmod.
[[gnu::always_inline]] inline bool settled_operation_value(const Plan& plan, SettledForm form,
                                                           double& v) {
    if (!settled_plan_holds(plan)) return false;
    if (form == SettledForm::VARIABLE_CONSTANT) {
        const VariableEntry* e = plan.quick_a->entry;
        if (e == nullptr || e->kind != KIND_NUMBER ||
            !settled_operator(plan.quick_op, e->cell, plan.quick_b->number, v))
            return false;
    } else {
        if (!settled_value(*plan.quick_a, v)) return false;
        if (plan.quick != QuickShape::COPY) {
            double b;
            if (!settled_value(*plan.quick_b, b) || !settled_operator(plan.quick_op, v, b, v))
                return false;
            if (plan.quick == QuickShape::CHAIN) {
                double c;
                if (!settled_value(*plan.quick_c, c) ||
                    !settled_operator(plan.quick_op2, v, c, v))
                    return false;
            }
        }
    }
    return true;
}

// Runs a plan of the shape (of the given form): false, having changed
// nothing, where settled_operation_value is false or the result has no
// known place.
[[gnu::always_inline]] inline bool run_settled_operation(Interpreter& in, const Plan& plan,
                                                         SettledForm form) {
    double v;
    return settled_operation_value(plan, form, v) && store_settled_number(in, plan, v);
}

// run_plan's commonest case without a call, inline where texts are
// evaluated: a copy of one operand or one operator other than ^ and % on
// two, its plan holding by the checks that need no lookup, its operands as
// settled_value reads them, its result stored into the register or a known
// entry. The same steps and result as run_plan; false, having changed
// nothing, for everything else (which run_plan then does).
[[gnu::always_inline]] inline bool run_settled_plan(Interpreter& in, Plan& plan, int& result) {
    QuickShape q = plan.quick;
    if (q != QuickShape::COPY && q != QuickShape::BINARY) return false;
    if (!plan.simple && !settled_plan_holds(plan)) return false;
    double a, b = 0.0;
    if (!settled_value(*plan.quick_a, a)) return false;
    if (q == QuickShape::BINARY) {
        if (plan.quick_op == Operator::Power || plan.quick_op == Operator::Modulo) return false;
        if (!settled_value(*plan.quick_b, b)) return false;
    }
    if (!store_settled_number(in, plan, q == QuickShape::COPY ? a : number_operator(plan.quick_op, a, b)))
        return false;
    result = plan.result;
    return true;
}

// evaluate with run_settled_plan tried first, inline: for the texts of
// the statements whose plans are mostly settled copies and operators (a
// block if's condition, a call's argument).
[[gnu::always_inline]] inline int evaluate_settled_first(Interpreter& in, Evaluation& e, bool simple,
                                                         bool to_register, char* buf) {
    Plan* p = e.plan;
    int result;
    uint8_t mode = static_cast<uint8_t>((simple ? PLAN_SIMPLE : PLAN_FULL) | (to_register ? 1 : 0));
    if (p != nullptr && e.mode == mode && run_settled_plan(in, *p, result)) return result;
    return evaluate(in, e, simple, to_register, buf);
}

}  // namespace rill
