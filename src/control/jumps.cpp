// goto through label variables, and the subroutine statements: heads that
// normal flow passes over, "return" and "_@".
#include <cmath>
#include "base/numbers.hpp"

#include "core/handlers.hpp"
#include "core/interpreter.hpp"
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
    double v = truncate_toward_zero(*e->number);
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

int32_t find_block_end(Interpreter& in, int32_t from) {
    char* work = in.scan_line.data;
    int depth = 0;
    for (int32_t k = from; k < in.lines.size(); k++) {
        copy_text(work, in.lines.text(k));
        if (work[0] == '@' && std::strchr(work, '=') == nullptr) depth++;
        if (std::strcmp(work, "_@") == 0) {
            if (depth == 0) return k;
            depth--;
        }
        if (static_cast<unsigned char>(work[0]) == 0xFF) return 0;
    }
    return 0;
}

int handle_head(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    in.vars.set_number("@", in.pc - 1);
    if (*h.jump != 0) {
        in.pc = *h.jump + 1;
        return ACCEPTED;
    }
    int32_t q = find_block_end(in, in.pc);
    if (q == 0) {
        raise_error(in, "ERR \"@...._@\"");
        return NOT_MINE;
    }
    *h.jump = q;
    in.pc = q + 1;
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

int handle_return(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    if (*h.jump != 0) {
        in.pc = *h.jump;
        return ACCEPTED;
    }
    int32_t q = find_block_end(in, in.pc);
    if (q == 0) {
        raise_error(in, "ERR \"@...._@\"");
        return NOT_MINE;
    }
    *h.jump = q;
    in.pc = q;
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

int run_end_sub(Interpreter& in, LineHalf& h, EndSubRecord& r) {
    std::vector<int32_t>& calls = in.call_stack;
    if (calls.size() < 3) return STOP_RUN;
    int32_t n = calls.back();
    calls.pop_back();
    in.scopes.restore_variables(in.vars, n);
    if (r.this_entry == nullptr) r.this_entry = in.vars.find("this", 4);
    in.scopes.deliver_entry(in.vars, r.this_entry);
    double caller = static_cast<double>(static_cast<uint32_t>(calls.back()));
    if (VariableEntry* t = in.this_entry())
        VariableTable::store_number(t, caller);
    else
        in.vars.set_number("@this", caller);
    calls.pop_back();
    in.pc = calls.back();
    calls.pop_back();
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

int handle_end_sub(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return run_end_sub(in, h, record_of<statement::END_SUB::Record>(h));
}

}  // namespace rill
