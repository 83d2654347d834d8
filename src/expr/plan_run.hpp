// The run of a plan, inline where texts are evaluated again and again:
// the commonest quick shapes (a copy of one operand, one operator on two)
// are computed on numbers here, after the one check that the plan holds;
// every other shape, and an operand holding a string, take run_quick or
// run_general. The helpers are those plan.cpp's tiers use too.
#pragma once
#include <cmath>
#include <cstring>

#include "base/numbers.hpp"
#include "state/interpreter.hpp"
#include "expr/evaluation.hpp"
#include "expr/expression.hpp"
#include "expr/plan.hpp"

namespace rill {

// The entry of a Variable operand, found again when entries have been
// created since it was last found missing.
inline VariableEntry* operand_entry(Interpreter& in, PlanOperand& o) {
    if (o.entry == nullptr && !o.missing.holds()) {
        o.entry = in.vars.find(o.text.c_str(), o.text.size());
        o.missing = creations_stamp(in.vars);
    }
    return o.entry;
}

// The one check that a plan still stands for its text, for every tier: a
// single-operand store always does; a full evaluation while its tokens are
// still those the text gives (the postfix cache entry it was decoded from
// unchanged, or, when it was tokenized, no cache entry made under the
// expression's text since: a name found missing is looked up again once
// entries have been created).
// plan_holds_inline is inlined at every use (for the steady paths that
// cannot afford a call); plan_holds leaves that to the compiler.
[[gnu::always_inline]] inline bool plan_holds_inline(Interpreter& in, Plan& p) {
    if (p.simple) return true;
    if (p.from_cache) return p.expr_stores.holds();
    if (p.expr_entry == nullptr) {
        if (p.expr_missing.holds()) return true;
        p.expr_entry = in.vars.find(p.expression.c_str(), p.expression.size());
        p.expr_missing = creations_stamp(in.vars);
    }
    return !is_cached_form(p.expr_entry);
}


inline bool plan_holds(Interpreter& in, Plan& p) { return plan_holds_inline(in, p); }

// plan_holds_inline for a full evaluation by the checks that need no
// lookup (a tokenized text whose postfix cache entry has not been looked
// for since entries were created is taken as not holding): the one check
// of every settled fast form.
[[gnu::always_inline]] inline bool settled_plan_holds(const Plan& p) {
    if (p.from_cache) return p.expr_stores.holds();
    return p.expr_entry == nullptr && p.expr_missing.holds();
}

// A settled fast form's number result, stored into the register or the
// target's known entry; false, having stored nothing, when the target's
// entry is not known.
[[gnu::always_inline]] inline bool store_settled_number(Interpreter& in, const Plan& p, double v) {
    if (p.to_register) {
        in.vars.result_register.set_number(v);
        return true;
    }
    if (p.target_entry == nullptr) return false;
    VariableTable::store_number(p.target_entry, v);
    return true;
}

// The number a quick operand reads; false for a variable holding a string
// (quick_value_inline inlined at every use, as plan_holds_inline).
[[gnu::always_inline]] inline bool quick_value_inline(Interpreter& in, PlanOperand& o, double& v) {
    switch (o.kind) {
        case PlanOperand::Kind::Number: v = o.number; return true;
        case PlanOperand::Kind::Clock: v = clock_value(o.text.c_str()); return true;
        default: {
            VariableEntry* e = operand_entry(in, o);
            if (e == nullptr) {
                v = 0.0;
                return true;
            }
            if (e->kind != KIND_NUMBER) return false;
            v = e->cell;
            return true;
        }
    }
}

inline bool quick_value(Interpreter& in, PlanOperand& o, double& v) {
    return quick_value_inline(in, o, v);
}

// Stores a number result: into the register, the target's entry, or (once)
// by the target's name.
inline void store_number_result(Interpreter& in, Plan& p, double v) {
    if (p.to_register) {
        in.vars.result_register.set_number(v);
    } else if (p.target_entry != nullptr) {
        VariableTable::store_number(p.target_entry, v);
    } else {
        in.vars.set_number(p.target.c_str(), p.target.size(), v);
        p.target_entry = in.vars.find(p.target.c_str(), p.target.size());
    }
}

// The element of an array under the index x, when x is a plain key (an
// integer from 0 below ELEMENT_KEY_LIMIT) and the element exists in a
// segment: its cell or its full entry's head. nullptr otherwise (a sparse
// element is found by resolve_element). VariableTable::element with its
// sparse part left out: kept this small, it leaves the run loop's
// registers alone.
[[gnu::always_inline]] inline ValueCell* element_by_number(const ElementStore& elements, double x) {
    // A zero of either sign is the key "0".
    if (!(x >= 0 && x < static_cast<double>(ELEMENT_KEY_LIMIT))) return nullptr;
    uint32_t k = static_cast<uint32_t>(x);
    if (static_cast<double>(k) != x) return nullptr;
    uint32_t n = k + 1;
    int seg = 31 - __builtin_clz(n);
    ValueCell* cells = elements.segments[seg];
    if (cells == nullptr) return nullptr;
    ValueCell* c = cells + (n - (uint32_t{1} << seg));
    if (c->kind == KIND_NUMBER) return c;
    return c->kind == KIND_FORWARD ? c->full() : nullptr;
}

// The element operand o resolved without building its name, for the
// commonest case: its index a constant or a variable (run twice it gives
// the same), whose value is an integer naming an element that exists.
// The index lands in the result register, as its evaluation leaves it.
// False otherwise, having found nothing (resolve_element then computes the
// index again, to the same value).
[[gnu::always_inline]] inline bool resolve_known_element(Interpreter& in, PlanOperand& o) {
    Plan* ip = o.index_plan;
    if (ip == nullptr) return false;
    if (ip != o.copy_index_plan) {
        if (ip->quick != QuickShape::COPY || !ip->to_register) return false;
        PlanOperand::Kind k = ip->quick_a->kind;
        if (k != PlanOperand::Kind::Variable && k != PlanOperand::Kind::Number) return false;
        o.copy_index_plan = ip;
    }
    PlanOperand& index = *ip->quick_a;
    double x;
    if (!plan_holds_inline(in, *ip) || !quick_value_inline(in, index, x)) return false;
    in.vars.result_register.set_number(x);
    ValueCell* c = element_by_number(*o.elements, x);
    if (c == nullptr) return false;
    // (Its plain key is read only after resolve_element, which sets it.)
    o.cell = c;
    return true;
}

// The element of the plain key x (an integer from 0 below
// ELEMENT_KEY_LIMIT) in elements, made as the number 0 when missing
// (VariableTable::make_element); nullptr for any other x.
ValueCell* make_plain_element(VariableTable& vars, ElementStore& elements, double x);

// The single-operand store of a number into an element whose index is
// settled: its index read from the entry itself, the element found by
// number (and made, when make is set and the key is plain), everything
// checked before anything is stored. False, having changed nothing,
// otherwise.
[[gnu::always_inline]] inline bool store_settled_element(Interpreter& in, Plan& plan, bool make) {
    PlanOperand& t = plan.target_element;
    const VariableEntry* ie = t.settled_index;  // (set only when quick_a is)
    if (ie == nullptr || in.index_depth != 0 || ie->kind != KIND_NUMBER) return false;
    double x = ie->cell;
    double v;
    if (!quick_value_inline(in, *plan.quick_a, v)) return false;
    ValueCell* e = element_by_number(*t.elements, x);
    if (e == nullptr && (!make || (e = make_plain_element(in.vars, *t.elements, x)) == nullptr)) return false;
    in.vars.result_register.set_number(x);
    t.cell = e;
    in.stack.result.set_number(v);
    VariableTable::store_number(e, v);
    return true;
}

// The single-operand store into an element for the commonest case: the
// index a constant or a variable (run twice it gives the same), its value
// an integer whose element exists, and a number to
// store (quick_a: the operand after the '=', set when it is a constant, a
// variable or a clock name and the text fits the store's buffer); a
// settled index first (which makes a missing element of a plain key when
// make is set). False, having stored nothing, otherwise (the index may
// have been computed: run_quick computes it again, to the same value).
[[gnu::always_inline]] inline bool store_known_element(Interpreter& in, Plan& plan, bool make = false) {
    if (store_settled_element(in, plan, make)) return true;
    PlanOperand& t = plan.target_element;
    double v;
    if (plan.quick_a == nullptr || in.index_depth != 0 || !resolve_known_element(in, t) ||
        !quick_value_inline(in, *plan.quick_a, v))
        return false;
    in.stack.result.set_number(v);
    VariableTable::store_number(t.cell, v);
    return true;
}

// The result of a quick shape computed inline: stored, and the text cut as
// the full evaluation cuts it.
inline bool finish_quick(Interpreter& in, Plan& plan, char* text, int& result, double v) {
    if (text != nullptr && !plan.simple) text[plan.eq_offset] = 0;
    store_number_result(in, plan, v);
    result = plan.result;
    return true;
}

inline bool run_plan(Interpreter& in, Plan& plan, char* text, int& result) {
    QuickShape q = plan.quick;
    if (q == QuickShape::COPY || q == QuickShape::BINARY || q == QuickShape::CHAIN) {
        // "a", "a op b" or "(a op b) op c".
        double v, b = 0.0, c = 0.0;
        if (plan_holds(in, plan) && quick_value(in, *plan.quick_a, v) &&
            (q == QuickShape::COPY || quick_value(in, *plan.quick_b, b)) &&
            (q != QuickShape::CHAIN || quick_value(in, *plan.quick_c, c))) {
            if (q != QuickShape::COPY) v = number_operator(plan.quick_op, v, b);
            if (q == QuickShape::CHAIN) v = number_operator(plan.quick_op2, v, c);
            return finish_quick(in, plan, text, result, v);
        }
        return run_general(in, plan, text, result);
    }
    if (q != QuickShape::NONE && run_quick(in, plan, text)) {
        result = plan.result;
        return true;
    }
    return run_general(in, plan, text, result);
}

// The number a quick operand reads when that needs no lookup and no call:
// a constant, or a variable whose entry is known (or known missing since
// the last creation) holding a number. False otherwise, having changed
// nothing.
[[gnu::always_inline]] inline bool settled_value(const PlanOperand& o, double& v) {
    if (o.kind == PlanOperand::Kind::Number) {
        v = o.number;
        return true;
    }
    if (o.kind != PlanOperand::Kind::Variable) return false;
    const VariableEntry* e = o.entry;
    if (e == nullptr) {
        if (!o.missing.holds()) return false;
        v = 0.0;
        return true;
    }
    if (e->kind != KIND_NUMBER) return false;
    v = e->cell;
    return true;
}

// The operands of ELEMENT_BINARY ("a op b", one of them the element
// quick_c) in their order, with the element's index settled, the plan
// holding as a postfix cache entry's and the other operand settled; the
// index and the element's cell. False, having changed nothing, otherwise
// (or when the result has no known place).
[[gnu::always_inline]] inline bool settled_element_operands(Interpreter& in, const Plan& p, double& a, double& b,
                                                            double& index, ValueCell*& cell) {
    const PlanOperand& c = *p.quick_c;
    const VariableEntry* ie = c.settled_index;
    if (ie == nullptr || !p.from_cache || !settled_plan_holds(p) || in.index_depth > 0 || ie->kind != KIND_NUMBER)
        return false;
    double x = ie->cell;
    ValueCell* e = element_by_number(*c.elements, x);
    if (e == nullptr || e->kind != KIND_NUMBER) return false;
    bool first = &c == p.quick_a;
    double other;
    if (!settled_value(first ? *p.quick_b : *p.quick_a, other)) return false;
    if (!p.to_register && p.target_entry == nullptr) return false;
    a = first ? e->cell : other;
    b = first ? other : e->cell;
    index = x;
    cell = e;
    return true;
}

// The element operand of ELEMENT_BINARY with its index settled, as
// run_element_binary makes it: the operation on settled_element_operands'
// numbers stored (the register, which receives the index first, receives
// the result after it). False, having changed nothing, otherwise.
bool run_settled_element_binary(Interpreter& in, Plan& p, char* text);

// Evaluates e: the single-operand store when simple, the full evaluation
// otherwise (into the result register when to_register). Returns what the
// full evaluation returns (1: two or more tokens, or a postfix cache entry),
// 0 for a single operand. buf is written only on the full path.
// evaluate_inline is inlined at every use (the run loop's), as
// plan_holds_inline.
[[gnu::always_inline]] inline int evaluate_inline(Interpreter& in, Evaluation& e, bool simple, bool to_register,
                                                  char* buf) {
    Plan* p = e.plan;
    int result;
    uint8_t mode = static_cast<uint8_t>((simple ? PLAN_SIMPLE : PLAN_FULL) | (to_register ? 1 : 0));
    if (p != nullptr && e.mode == mode && run_plan(in, *p, nullptr, result)) return result;
    return evaluate_full_path(in, e, simple, to_register, buf);
}

inline int evaluate(Interpreter& in, Evaluation& e, bool simple, bool to_register, char* buf) {
    return evaluate_inline(in, e, simple, to_register, buf);
}

// The usual handler step on such a text: the single-operand store when the
// bit of flags is set, else the full evaluation, setting the bit when the
// text turns out to be one operand.
inline void evaluate_with_bit(Interpreter& in, Evaluation& e, uint8_t& flags, uint8_t bit,
                              char* buf) {
    if (flags & bit)
        evaluate(in, e, true, false, buf);
    else if (evaluate(in, e, false, false, buf) == 0)
        flags |= bit;
}

}  // namespace rill
