// Block conditionals: "if ... then" opening a block, "else", "endif".
// Partner positions are kept in the line's jump cache once searched.
#include "core/handlers.hpp"
#include "core/interpreter.hpp"
#include "expr/expression.hpp"

namespace rill {

bool opens_block(char* text) {
    return std::strncmp(text, "if ", 3) == 0 && find_unquoted(text, " then ") == nullptr;
}

int32_t find_partner(Interpreter& in, int32_t from, bool with_else) {
    char* work = in.scan_line.data;
    int depth = 0;
    for (int32_t k = from; k < in.lines.size(); k++) {
        copy_text(work, in.lines.text(k));
        bool is_endif = std::strcmp(work, "endif") == 0;
        if (depth == 0 && (is_endif || (with_else && std::strcmp(work, "else") == 0))) return k;
        if (opens_block(work)) depth++;
        if (is_endif) depth--;
        if (static_cast<unsigned char>(work[0]) == 0xFF) return 0;
    }
    return 0;
}

namespace {
// After the condition: true continues with the next line; false jumps to
// the partner, searched once and kept in the jump cache.
int after_condition(Interpreter& in, LineHalf& h) {
    if (in.vars.result_register.number != 0) {
        *h.flags |= FLAG_CHECKED;
        return ACCEPTED;
    }
    if (*h.jump != 0) {
        in.pc = *h.jump + 1;
        return ACCEPTED;
    }
    int32_t q = find_partner(in, in.pc, true);
    if (q == 0) {
        raise_error(in, "ERR \"else endif\"");
        return NOT_MINE;
    }
    *h.jump = q;
    in.pc = q + 1;
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}
}  // namespace

int if_again(Interpreter& in, LineHalf& h, LineAux& known) {
    // The condition text was derived from the line on its first pass; for
    // an error report the working copy is left as that pass leaves it.
    unsigned errors = in.error_count;
    evaluate_prebuilt(in, known, 0, in.eval_text.data, true);
    int r = after_condition(in, h);
    if (in.error_count != errors) copy_text(h.line, known.texts[0].c_str());
    return r;
}

int handle_if(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    LineAux* known = known_aux(h, CODE_IF);
    if (known != nullptr) {
        allow_fast(h, FAST_IF);
        return if_again(in, h, *known);
    }
    // The condition is evaluated on a copy, so that after an error the
    // working copy still reads "if=" and the condition.
    h.line[2] = '=';
    char* then = find_unquoted(h.line, " then");
    if (then == nullptr) {
        raise_error(in, "ERR \"then\"");
        return NOT_MINE;
    }
    *then = 0;
    remove_spaces(h.line);
    LineAux& a = aux_of(h, CODE_IF);
    a.size_for(1, 0);
    a.texts[0] = h.line;
    a.ready = true;
    evaluate_prebuilt(in, a, 0, in.eval_text.data, true);
    return after_condition(in, h);
}

int handle_else(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    if (*h.jump != 0) {
        allow_fast(h, FAST_ELSE);
        in.pc = *h.jump + 1;
        return ACCEPTED;
    }
    int32_t q = find_partner(in, in.pc, false);
    if (q == 0) {
        raise_error(in, "ERR \"endif\"");
        return NOT_MINE;
    }
    *h.jump = q;
    in.pc = q + 1;
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

int handle_endif(Interpreter&, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

}  // namespace rill
