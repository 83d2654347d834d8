// Counted loops: "for" makes the initial assignment, "next" finds its for
// line by the variable's name, adds the step and tests against the limit.
#include <cmath>

#include "fast/counted_step.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "expr/expression.hpp"
#include "expr/plan_run.hpp"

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

int32_t find_for_line(const Interpreter& in, int32_t from, const char* var) {
    size_t var_len = std::strlen(var);
    for (int32_t k = from; k >= 0; k--) {
        const char* t = in.lines.text(k);
        if (std::strncmp(t, "for ", 4) == 0 && std::strncmp(t + 4, var, var_len) == 0 &&
            (t[4 + var_len] == ' ' || t[4 + var_len] == '=')) return k;
    }
    return 0;
}

namespace {
// next_step when the counted step did not apply as it stood: checked for
// the plans the texts run now, or each plan run its own way. Apart, so
// that the counted step's own way saves no registers.
[[gnu::noinline]] void next_step_checked(Interpreter& in, NextRecord& r) {
    if (r.increment.plan != r.step_increment || r.test.plan != r.step_test) {
        check_counted_step(r);
        if (counted_step(in, r)) return;
    }
    char* buf = in.eval_text.data;
    evaluate(in, r.increment, false, false, buf);
    evaluate(in, r.test, false, false, buf);
    // The full path may have found other plans: the counted step is
    // checked again for them.
    if (r.increment.plan != r.step_increment || r.test.plan != r.step_test) r.counter = nullptr;
    next_jump(in, r);
}
}  // namespace

void next_step(Interpreter& in, NextRecord& r) {
    if (!counted_step(in, r)) next_step_checked(in, r);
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
