// A text a statement evaluates on every pass, kept with the plan that runs
// it. The plan guards the one evaluator: while it holds (and was made for
// the same mode) it runs; otherwise the text takes the full path and the
// plan is looked up again.
#pragma once
#include <cstdint>
#include <string>

#include "expr/plan.hpp"

namespace rill {

struct Interpreter;

struct Evaluation {
    std::string text;      // "name=expression", as the statement built it once
    Plan* plan = nullptr;  // its plan, once found (none yet, or none made)
    uint8_t mode = 0;      // the mode the plan was found under (PLAN_FULL ...)
};

// The full path of evaluate: the single-operand store of the text, or its
// full evaluation on a copy in buf (MAX_TEXT + 1 bytes; the copy is cut at
// its first '=' as the full evaluation cuts it). The plan is looked up again.
int evaluate_full_path(Interpreter& in, Evaluation& e, bool simple, bool to_register, char* buf);

// Evaluates e: the single-operand store when simple, the full evaluation
// otherwise (into the result register when to_register). Returns what the
// full evaluation returns (1: two or more tokens, or a postfix cache entry),
// 0 for a single operand. buf is written only on the full path.
inline int evaluate(Interpreter& in, Evaluation& e, bool simple, bool to_register, char* buf) {
    Plan* p = e.plan;
    int result;
    uint8_t mode = static_cast<uint8_t>((simple ? PLAN_SIMPLE : PLAN_FULL) | (to_register ? 1 : 0));
    if (p != nullptr && e.mode == mode && run_plan(in, *p, nullptr, result)) return result;
    return evaluate_full_path(in, e, simple, to_register, buf);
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
