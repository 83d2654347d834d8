// goto through label variables, and the subroutine statements: heads that
// normal flow passes over, "return" and "_@".
#include <cmath>
#include "base/numbers.hpp"

#include "core/handlers.hpp"
#include "core/interpreter.hpp"
#include "expr/expression.hpp"

namespace rill {

int handle_goto(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    // The target is looked up on every execution; its entry, once found,
    // stays where it is.
    LineAux& a = aux_of(h, CODE_GOTO);
    if (!a.ready) {
        a.size_for(0, 1);
        a.ready = true;
    }
    VariableEntry* e = a.entries[0];
    if (e == nullptr) e = a.entries[0] = in.vars.find(after_keyword(h));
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
    // Only a goto that was taken is the line's statement: one refused on
    // its first pass is recognised by nothing and skipped from then on.
    allow_fast(h, FAST_GOTO);
    in.pc = static_cast<int32_t>(v) + 1;
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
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

int handle_end_sub(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    allow_fast(h, FAST_END_SUB);
    std::vector<int32_t>& calls = in.call_stack;
    if (calls.size() < 3) return STOP_RUN;
    int32_t n = calls.back();
    calls.pop_back();
    for (int32_t i = 0; i < n; i++) in.scopes.restore_variable(in.vars);
    LineAux& a = aux_of(h, CODE_END_SUB);
    if (!a.ready) {
        a.size_for(0, 1);
        a.ready = true;
    }
    if (a.entries[0] == nullptr) a.entries[0] = in.vars.find("this");
    in.scopes.deliver_entry(in.vars, a.entries[0]);
    double caller = static_cast<double>(static_cast<uint32_t>(calls.back()));
    if (in.this_entry() != nullptr)
        VariableTable::store_number(in.this_entry(), caller);
    else
        in.vars.set_number("@this", caller);
    calls.pop_back();
    in.pc = calls.back();
    calls.pop_back();
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

}  // namespace rill
