// goto through label variables, and the subroutine statements: heads that
// normal flow passes over, "return" and "_@".
#include <cmath>
#include "base/numbers.hpp"

#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "expr/expression.hpp"

namespace rill {

int run_goto(Interpreter& in, LineHalf& h, GotoRecord& r) {
    // The target is looked up on every execution; its entry, once found,
    // stays where it is.
    VariableEntry* e = r.target;
    if (e == nullptr) e = r.target = in.vars.find(after_keyword(h));
    if (e == nullptr || e->kind != KIND_NUMBER) {
        raise_error(in, "ERR \"goto\"");
        return NOT_MINE;
    }
    double v = truncate_toward_zero(e->cell);
    // The line after the target must exist: -1 continues at position 0.
    if (!(v >= -1.0 && v + 1.0 < static_cast<double>(in.lines.size()))) {
        raise_error(in, "ERR \"goto\"");
        return NOT_MINE;
    }
    in.pc = static_cast<int32_t>(v) + 1;
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

// Only a goto that was taken is the line's statement: one refused on its
// first pass is recognised by nothing and skipped from then on.
int handle_goto(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return run_goto(in, h, record_of<statement::GOTO::Record>(h));
}

int handle_head(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    in.vars.set_number("@", in.pc - 1);
    return go_to_partner(in, h, find_block_end, 1, "ERR \"@...._@\"");
}

// (At its "_@", which ends the call.)
int handle_return(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return go_to_partner(in, h, find_block_end, 0, "ERR \"@...._@\"");
}

// The frame popped, the parameters restored (the top first), "this"
// delivered into the result variable, the caller's @this restored, and the
// run goes on after the call: each step as the scope stack defines it.
int run_end_sub(Interpreter& in, uint8_t& flags, EndSubRecord& r) {
    CallStack& calls = in.call_stack;
    if (calls.empty()) return STOP_RUN;
    const CallFrame f = calls.back();
    calls.pop_back();
    in.scopes.restore_variables(in.vars, f.saved_count());
    if (r.this_entry == nullptr) r.this_entry = in.vars.find("this", 4);
    in.scopes.deliver_entry(in.vars, r.this_entry);
    double caller = static_cast<double>(static_cast<uint32_t>(f.caller_this));
    r.at_this = in.this_entry();
    if (VariableEntry* t = r.at_this)
        VariableTable::store_number(t, caller);
    else
        in.vars.set_number("@this", caller);
    in.pc = f.return_pc;
    flags |= FLAG_CHECKED;
    return ACCEPTED;
}

int handle_end_sub(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    int r = run_end_sub(in, *h.flags, record_of<statement::END_SUB::Record>(h));
    if (r == STOP_RUN) return r;
    // (A record runs only once its line has been accepted.)
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

}  // namespace rill
