// Evaluating a text a statement evaluates on every pass (Evaluation, in
// state/plan.hpp, keeps it with the plan that runs it). The plan guards the one evaluator: while it holds (and was made for
// the same mode) it runs; otherwise the text takes the full path and the
// plan is looked up again.
#pragma once
#include <cstdint>
#include <string>

#include "expr/plan.hpp"

namespace rill {

struct Interpreter;

// The full path of evaluate: the single-operand store of the text, or its
// full evaluation on a copy in buf (MAX_TEXT + 1 bytes; the copy is cut at
// its first '=' as the full evaluation cuts it). The plan is looked up again.
int evaluate_full_path(Interpreter& in, Evaluation& e, bool simple, bool to_register, char* buf);

// evaluate, which runs the plan while it holds and otherwise this full
// path, is inline in expr/plan_run.hpp with evaluate_with_bit.

}  // namespace rill
