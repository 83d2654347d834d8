// Running and building evaluation plans; the plans themselves and their
// table are in state/plan.hpp.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "state/plan.hpp"

namespace rill {

struct Interpreter;
struct VariableEntry;

// Runs a plan on its text (for a full evaluation the text's first '=' is
// overwritten with a terminator, as evaluate_assignment does; a
// single-operand store leaves it alone; a null text is not touched).
// Returns false, having done nothing, when the plan no longer holds. The
// quick shapes are tried first; run_quick gives false also when an operand
// holds a string, and the general path then decides.
bool run_quick(Interpreter& in, Plan& plan, char* text);
bool run_general(Interpreter& in, Plan& plan, char* text, int& result);
// Runs a plan (expr/plan_run.hpp: inline where it is used).
inline bool run_plan(Interpreter& in, Plan& plan, char* text, int& result);

// Marks a plan of the quick shapes (after its operands are classified).
void mark_quick(Plan& plan);

// True when plan is a single-operand store of a variable's value (no
// index, no literal, no dynamic name) that still holds; source receives the
// variable's entry (nullptr when it is missing).
bool plan_variable_source(Interpreter& in, Plan& plan, VariableEntry*& source);

// What a full evaluation saw, for building its plan afterwards.
struct PlanCapture {
    bool wanted = false;
    bool usable = true;
    std::vector<std::string> tokens;  // postfix tokens before rewriting
    int infix_count = 0;
    std::string original;             // the text before evaluation changed it
};

// Builds the plan of a full evaluation just made (text before it was
// changed, what it saw) and stores it.
void build_full_plan(Interpreter& in, const char* text, size_t len, uint32_t hash, bool to_register,
                     const PlanCapture& capture);
// Builds the plan of a single-operand store of text (which has no '[').
void build_simple_plan(Interpreter& in, const char* text, size_t len, uint32_t hash,
                       bool to_register);

}  // namespace rill
