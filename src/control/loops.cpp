// Counted loops: "for" makes the initial assignment, "next" finds its for
// line by the variable's name, adds the step and tests against the limit.
#include <cmath>

#include "core/handlers.hpp"
#include "core/interpreter.hpp"
#include "expr/expression.hpp"

namespace rill {

int handle_for(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    char* to = std::strstr(after_keyword(h), " to ");
    if (to == nullptr) {
        raise_error(in, "ERR \"for\"");
        return NOT_MINE;
    }
    *to = 0;
    char* assignment = after_keyword(h);
    remove_spaces(assignment);
    evaluate_with_bit(in, assignment, *h.flags, FLAG_SIMPLE_1);
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

namespace {
// True when a variable's text is exactly "0".
bool reads_zero(const VariableEntry* e) {
    if (e == nullptr) return false;
    if (e->kind == KIND_NUMBER) return *e->number == 0 && !std::signbit(*e->number);
    return e->text[0] == '0' && e->text[1] == 0;
}
}  // namespace

int32_t find_for_line(const Interpreter& in, int32_t from, const char* var) {
    size_t var_len = std::strlen(var);
    for (int32_t k = from; k >= 0; k--) {
        const char* t = in.lines.text(k);
        if (std::strncmp(t, "for ", 4) == 0 && std::strncmp(t + 4, var, var_len) == 0 &&
            (t[4 + var_len] == ' ' || t[4 + var_len] == '=')) return k;
    }
    return 0;
}

void next_step(Interpreter& in, NextRecord& r) {
    char* buf = in.eval_text.data;
    evaluate(in, r.increment, false, false, buf);
    evaluate(in, r.test, false, false, buf);
    if (r.for_entry == nullptr) r.for_entry = in.vars.find("for", 3);
    if (!reads_zero(r.for_entry)) in.pc = r.for_line + 1;
}

int run_next(Interpreter& in, LineHalf& h, NextRecord& r) {
    next_step(in, r);
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

int handle_next(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    if (NextRecord* r = known_record<statement::NEXT::Record>(h)) return run_next(in, h, *r);
    // The first pass: the for line, then the two texts built from the lines.
    const char* var = after_keyword(h);
    int32_t f = *h.jump;
    if (f == 0) {
        f = find_for_line(in, in.pc - 2, var);
        if (f == 0) {  // position 0 is empty and never matches
            raise_error(in, "ERR \"next\"");
            return NOT_MINE;
        }
        *h.jump = f;
    }
    char* work = in.scan_line.data;
    copy_text(work, in.lines.text(f));
    char* to = std::strstr(work, "to ");
    if (to == nullptr) {
        raise_error(in, "ERR \"next 2\"");
        return NOT_MINE;
    }
    to[0] = '<';
    to[1] = '=';
    // The test: "for=" N and the rest of the for line from the "<=" on.
    char* test = in.name_text.data;
    size_t n = copy_text(test, "for=");
    n = append_text(test, n, var);
    n = append_text(test, n, to);
    // The increment: N "=" N "+" step.
    char* inc = in.eval_text.data;
    size_t m = copy_text(inc, var);
    m = append_text(inc, m, "=");
    m = append_text(inc, m, var);
    m = append_text(inc, m, "+");
    char* step = std::strstr(test, "step ");
    if (step != nullptr) {
        *step = 0;
        append_text(inc, m, step + 5);
        remove_spaces(inc);
    } else {
        append_text(inc, m, "1");
    }
    remove_spaces(test);
    NextRecord& r = record_of<statement::NEXT::Record>(h);
    r.increment.text = inc;
    r.test.text = test;
    r.for_line = f;
    return run_next(in, h, r);
}

}  // namespace rill
