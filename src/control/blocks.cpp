// Block conditionals: "if ... then" opening a block, "else", "endif".
// Partner positions are kept in the line's jump cache once searched
// (control/partners.cpp).
#include "fast/block_if.hpp"
#include "fast/settled_operation.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "expr/expression.hpp"

namespace rill {

namespace {
// The partner of a block if (its else or endif) and of an else (its
// endif).
int32_t find_else_or_endif(Interpreter& in, int32_t from) { return find_partner(in, from, true); }
int32_t find_endif(Interpreter& in, int32_t from) { return find_partner(in, from, false); }
}  // namespace

namespace {
// After the condition: true continues with the next line; false jumps to
// the partner, searched once and kept in the jump cache.
int after_condition(Interpreter& in, LineHalf& h) {
    if (in.vars.result_register.number != 0) {
        *h.flags |= FLAG_CHECKED;
        return ACCEPTED;
    }
    return go_to_partner(in, h, find_else_or_endif, 1, "ERR \"else endif\"");
}
}  // namespace

namespace {
// For an error report (raised here, or before, by a one-line if's
// condition) the working copy reads "if=" and the condition, as the first
// pass leaves it. A plan is examined once for the settled shape; a plan
// examined before is run directly (evaluate's steps: run_plan, which for
// an element operation tries run_quick first, then the full path).
[[gnu::noinline]] int run_if_general(Interpreter& in, LineHalf& h, IfRecord& r) {
    Evaluation& c = r.condition;
    Plan* p = c.plan;
    if (p != nullptr && p == r.examined) {
        if (!r.element_operation || !run_quick(in, *p, nullptr))
            evaluate(in, c, false, true, in.eval_text.data);
    } else {
        evaluate_settled_first(in, c, false, true, in.eval_text.data);
        p = c.plan;
        r.examined = p;
        r.settled_form =
            p != nullptr && c.mode == PLAN_FULL_REGISTER ? settled_form(*p) : SettledForm::NONE;
        r.settled = r.settled_form != SettledForm::NONE ? p : nullptr;
        r.element_operation =
            p != nullptr && c.mode == PLAN_FULL_REGISTER && p->quick == QuickShape::ELEMENT_BINARY;
    }
    int result = after_condition(in, h);
    if (in.error_flag) copy_text(h.line, r.condition.text.c_str());
    return result;
}

// A false condition whose partner is not known yet.
[[gnu::noinline]] int if_to_partner(Interpreter& in, LineHalf& h, IfRecord& r) {
    int result = after_condition(in, h);
    if (in.error_flag) copy_text(h.line, r.condition.text.c_str());
    return result;
}
}  // namespace

// A condition whose plan has the settled shape runs here without a call
// (it raises no error, so with none pending the working copy is left
// alone); anything else takes run_if_general.
int run_if(Interpreter& in, LineHalf& h, IfRecord& r) {
    if (!run_settled_condition(in, r)) return run_if_general(in, h, r);
    double v = in.vars.result_register.number;
    if (v == 0 && *h.jump == 0) return if_to_partner(in, h, r);
    follow_condition(in, v, *h.flags, *h.jump);
    return ACCEPTED;
}

int handle_if(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    if (IfRecord* r = known_record<statement::IF::Record>(h)) return run_if(in, h, *r);
    h.line[keyword_length(h)] = '=';
    char* then = find_unquoted(h.line, " then");
    if (then == nullptr) {
        raise_error(in, "ERR \"then\"");
        return NOT_MINE;
    }
    *then = 0;
    remove_spaces(h.line);
    IfRecord& r = record_of<statement::IF::Record>(h);
    r.condition.text = h.line;
    return run_if(in, h, r);
}

int handle_else(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return go_to_partner(in, h, find_endif, 1, "ERR \"endif\"");
}

int handle_endif(Interpreter&, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

}  // namespace rill
