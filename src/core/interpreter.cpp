// The interpreter's construction and its reset to the initial state.
#include "state/interpreter.hpp"

#include "state/errors.hpp"
#include "fast/stats.hpp"
#include "expr/expression.hpp"
#include "platform/process.hpp"

namespace rill {

namespace {
// Creates the system variables with their initial values.
void create_system_variables(Interpreter& in) {
    VariableTable& v = in.vars;
    v.set_number("system.err.output", in.error_output_mode);
    v.set_number("system.err.exit", 0);
    in.inputblock_cell = v.set_number("system.io.inputblock", 1);
    v.set_number("@this", 0);
    in.this_entry_ = v.find("@this");
    in.this_generation_ = generation_stamp(v);
    v.set_string("system.version", "00_00_07_11");
    // Standard input that ended before a load stays ended.
    v.set_number("system.io.eof", in.console.at_end() ? 1 : 0);
}
}  // namespace

// The token pool grows as evaluations ask for tokens (up to its reserved
// size, so the tokens never move).
Interpreter::Interpreter() {
    token_pool.reserve(TOKEN_POOL_LIMIT);
    operator_stack.reserve(TOKEN_LIMIT + 2);
    literal_work.reserve(MAX_TEXT + 1);
    reset_program(*this);
}

Interpreter::~Interpreter() = default;

void reset_program(Interpreter& in) {
    in.rand_state = in.seed_fixed ? in.fixed_seed : fresh_seed();
    if (in.stats != nullptr) fold_line_stats(in);
    in.lines.clear();
    in.vars.clear();
    in.plans.clear();
    in.scopes.reset();
    in.call_stack.clear();
    clear_stack(in);
    create_system_variables(in);
    in.lines.append_line("", 0);
    in.load_error_place = SourcePlace{};
}

}  // namespace rill
