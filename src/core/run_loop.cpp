#include "core/run_loop.hpp"

#include <cstdio>

#include "core/diagnostics.hpp"
#include "core/errors.hpp"
#include "core/handlers.hpp"
#include "core/interpreter.hpp"
#include "core/prompt.hpp"
#include "expr/expression.hpp"
#include "platform/interrupt.hpp"

namespace rill {

namespace {

// The assignment of a cached line: the single-operand bit chooses the entry
// point; the bit is not updated on this path.
int run_cached_assignment(Interpreter& in, LineHalf& h) {
    LineAux& aux = aux_of(h, CODE_ASSIGN);
    if (!aux.ready) {
        aux.size_for(1, 0);
        aux.no_spaces = std::strchr(h.line, ' ') == nullptr;
        remove_spaces(h.line);
        aux.texts[0] = h.line;
        aux.ready = true;
    } else if (!aux.no_spaces) {
        remove_spaces(h.line);
    }
    bool simple = (*h.flags & FLAG_SIMPLE_1) != 0;
    if (aux.plans[0] != nullptr) {
        int r;
        allow_fast(h, FAST_ASSIGN);
        if (run_plan(in, *aux.plans[0], h.line, r)) return ACCEPTED;
    }
    if (simple)
        assign_simple(in, h.line, false);
    else
        evaluate_assignment(in, h.line, false);
    const std::string& t = aux.texts[0];
    uint8_t mode = simple ? PLAN_SIMPLE : PLAN_FULL;
    aux.plans[0] = in.plans.find(mode, t.c_str(), t.size(), PlanCache::hash_key(mode, t.c_str(), t.size()));
    return ACCEPTED;
}

// Handlers by dispatch code, derived from the rows; codes without a
// handler do nothing.
struct CodeTable {
    StatementHandler by_code[256] = {};
    CodeTable() {
        for (const StatementRow& row : STATEMENT_ROWS)
            if (row.code != CODE_NONE) by_code[row.code] = row.handler;
        by_code[CODE_ASSIGN] = run_cached_assignment;
        by_code[CODE_NOTHING] = nullptr;
        by_code[CODE_ENDIF] = nullptr;
    }
};
const CodeTable CODE_TABLE;

// The eval step: an "eval" line is replaced by the statement its value
// holds. Returns true when it took the line.
bool eval_step(Interpreter& in) {
    char* line = in.current_line.data;
    if (std::strncmp(line, "eval ", 5) != 0) return false;
    line[4] = '=';
    evaluate_assignment(in, line, false);
    const char* value = in.vars.get_text("eval");
    if (value[0] == STRING_MARK) value++;
    clean_line(in, in.eval_buffer.data, value);
    copy_text(line, in.eval_buffer.data);
    return true;
}

// The one-line if step: 0 not a one-line if, 1 then-part, 2 else-part;
// the chosen part is left in the working copy. The condition text and both
// parts depend only on the line's text: they are derived once.
int one_line_if_step(Interpreter& in, std::unique_ptr<LineAux>& slot) {
    char* line = in.current_line.data;
    if (std::strncmp(line, "if ", 3) != 0) return 0;
    LineAux* known = slot.get();
    if (known == nullptr || !known->ready) {
        const char* then_part;
        const char* else_part;
        if (!split_one_line_if(line, then_part, else_part)) return 0;
        line[2] = '=';
        remove_spaces(line);
        slot = std::make_unique<LineAux>();
        known = slot.get();
        known->size_for(3, 0);
        known->texts[0] = line;
        known->texts[1] = then_part;
        known->texts[2] = else_part;
        known->ready = true;
    }
    evaluate_prebuilt(in, *known, 0, in.eval_text.data, true);
    bool truth = in.vars.result_register.number != 0;
    const std::string& part = known->texts[truth ? 1 : 2];
    std::memcpy(line, part.c_str(), part.size() + 1);
    return truth ? 1 : 2;
}

// The short way of a line seen before (cache.fast): false, having done
// nothing, when it cannot be taken this time.
// 0 when it could not be taken (nothing done), 1 when it ran, STOP_RUN when
// the run ends.
int run_fast(Interpreter& in, LineEntry& cache) {
    switch (cache.fast) {
        case FAST_ASSIGN: {
            int r;
            Plan* plan = cache.aux[0] ? cache.aux[0]->plans[0] : nullptr;
            return plan != nullptr && run_plan(in, *plan, nullptr, r) ? 1 : 0;
        }
        case FAST_SKIP: return 1;
        default: {
            // These handlers read nothing of the working copy on this path
            // (what they write into it is replaced for an error report).
            LineHalf half{nullptr, in.current_line.data, &cache.then_flags, &cache.then_jump,
                          &cache.aux[0]};
            StatementHandler h;
            switch (cache.fast) {
                case FAST_NEXT: next_again(in, *cache.aux[0]); return 1;
                case FAST_IF: if_again(in, half, *cache.aux[0]); return 1;
                case FAST_ELSE: in.pc = cache.then_jump + 1; return 1;
                case FAST_GOTO: half.row = row_of_code(CODE_GOTO); h = handle_goto; break;
                case FAST_CALL: half.row = row_of_code(CODE_CALL); h = handle_call; break;
                case FAST_END_SUB:
                    half.row = row_of_code(CODE_END_SUB);
                    return handle_end_sub(in, half) == STOP_RUN ? STOP_RUN : 1;
                default: half.row = row_of_code(CODE_ELSE); h = handle_else; break;
            }
            h(in, half);
            return 1;
        }
    }
}

// The working copy a line run the short way leaves, for its error report.
void make_working_copy(Interpreter& in, const LineEntry& entry, LineEntry& cache) {
    char* line = in.current_line.data;
    if (cache.fast == FAST_IF) return;  // the handler wrote it
    if (cache.fast == FAST_CALL) {
        // A call leaves its head alone in the working copy.
        std::memcpy(line, entry.text.c_str(), entry.text.size() + 1);
        line[cache.aux[0]->length] = 0;
        return;
    }
    if (cache.fast == FAST_ASSIGN) {
        const LineAux& a = *cache.aux[0];
        const Plan& p = *a.plans[0];
        std::memcpy(line, a.texts[0].c_str(), a.texts[0].size() + 1);
        if (!p.simple) line[p.eq_offset] = 0;
        return;
    }
    std::memcpy(line, entry.text.c_str(), entry.text.size() + 1);
}

// True when the run must end after this line: a stop was requested, or a
// write to standard output failed (nothing printed after it would arrive).
bool must_stop(Interpreter& in) {
    if (!in.stop_requested && !in.out.failed()) return false;
    in.run_failed = true;
    return true;
}

}  // namespace

int handle_end(Interpreter&, LineHalf& h) {
    return keyword_at(*h.row, h.line) ? END_RUN : NOT_MINE;
}

int handle_assignment(Interpreter& in, LineHalf& h) {
    if (!is_assignment(h.line)) return NOT_MINE;
    remove_spaces(h.line);
    if (evaluate_assignment(in, h.line, false) == 0) *h.flags |= FLAG_SIMPLE_1;
    return ACCEPTED;
}

bool split_one_line_if(char* line, const char*& then_part, const char*& else_part) {
    char* then = find_unquoted(line, " then ");
    if (then == nullptr) return false;
    *then = 0;
    char* from = then + 5;  // the blank that ends " then "
    char* other = find_unquoted(from, " else ");
    else_part = other != nullptr ? other + 6 : "";
    if (other != nullptr) *other = 0;
    // " then else " shares one blank: the then-part is empty.
    then_part = other == from ? "" : then + 6;
    return true;
}

bool is_assignment(const char* text) {
    bool blank = false;
    for (const char* p = text;; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0) return false;
        if (is_lead_byte(c)) return false;
        if (c == '[') {
            p++;
            while (*p != ']') {
                if (*p == 0) return false;
                if (*p == '\\' || is_lead_byte(*p)) {
                    p++;
                    if (*p == 0) return false;
                }
                p++;
            }
            c = ']';
        }
        if (c == '"' || c == '<' || c == '>') return false;
        if (c == '=') return p[1] != '=';
        if (c == ' ') {
            blank = true;
            continue;
        }
        if (blank) return false;
    }
}

bool label_of_line(Interpreter& in, const char* text, char* name) {
    char* work = in.scan_line.data;
    copy_text(work, text);
    if (is_assignment(work)) return false;
    split_head(work);
    rewrite_indexes(in, name, work);
    size_t n = std::strlen(name);
    return name[0] == '@' || (n > 0 && name[n - 1] == ':');
}

void register_labels(Interpreter& in) {
    char* name = in.name_text.data;
    in.prescan_error_position = 0;
    for (int32_t k = 0; k < in.lines.size(); k++) {
        unsigned errors = in.error_count;
        bool label = label_of_line(in, in.lines.text(k), name);
        if (in.error_count != errors) in.prescan_error_position = k;  // for a report naming it
        if (label) in.vars.set_number(name, std::strlen(name), k);
    }
}

void run(Interpreter& in, int start) {
    if (start != 0) in.pc = start;
    if (in.error_flag) {
        report_pending_error(in);
        in.run_failed = true;
        return;
    }
    char* line = in.current_line.data;
    for (;;) {
        // Ctrl-C in the calculator: the statement has stopped.
        if (interrupt_pending()) back_to_prompt(in);
        if (in.sandbox.line_budget >= 0 && in.sandbox.line_budget-- == 0) return;
        // 1. Read the line and advance; its caches live at the new pc.
        if (!in.lines.valid(in.pc)) return;
        const LineEntry& entry = in.lines.at(in.pc);
        in.current_source = entry.source_line;
        in.current_position = in.pc;
        in.pc++;
        // 2. The end marker.
        if (static_cast<unsigned char>(entry.text[0]) == 0xFF) return;
        // A trace names the line before it runs, whichever way it runs.
        if (in.trace) trace_line(in, in.current_position);
        LineEntry& cache = in.lines.at(in.pc);
        // Reference mode: nothing derived on an earlier pass is kept.
        if (in.reference) cache.drop_derived();
        // The short way of a line whose handler derived what it needs.
        int fast = cache.fast != FAST_NONE ? run_fast(in, cache) : 0;
        if (fast == STOP_RUN) return;
        if (fast != 0) {
            bool blocking = in.inputblock_cell != nullptr && *in.inputblock_cell == 1.0;
            if (blocking != in.console.blocking()) in.console.set_blocking(blocking);
            if (in.error_flag) {
                make_working_copy(in, entry, cache);
                if (!report_error(in, in.current_source, line)) {
                    in.run_failed = true;
                    return;
                }
            }
            if (must_stop(in)) return;
            continue;
        }
        std::memcpy(line, entry.text.c_str(), entry.text.size() + 1);
        int stop = 0;
        // 3. eval lines are recomputed on every pass.
        if (!(cache.dispatch & NOT_EVAL)) {
            if (eval_step(in)) {
                cache.dispatch = 0;
                cache.then_flags = cache.else_flags = 0;
                cache.then_jump = cache.else_jump = 0;
                cache.drop_derived();
            } else {
                cache.dispatch |= NOT_EVAL;
            }
        }
        // 4. Select the half: the whole line, the then-part or the else-part.
        int shift = 0;
        LineHalf half{nullptr, line, &cache.then_flags, &cache.then_jump, &cache.aux[0]};
        if (!(cache.dispatch & NOT_ONE_LINE_IF)) {
            int r = one_line_if_step(in, cache.aux[2]);
            if (r == 2) {
                shift = 8;
                half.flags = &cache.else_flags;
                half.jump = &cache.else_jump;
                half.aux = &cache.aux[1];
            } else if (r == 0) {
                cache.dispatch |= NOT_ONE_LINE_IF;
            }
        }
        // Lines that are neither eval lines nor one-line ifs may take the
        // short way once their handler has derived what it needs.
        if (shift == 0 && (cache.dispatch & (NOT_EVAL | NOT_ONE_LINE_IF)) ==
                                           (NOT_EVAL | NOT_ONE_LINE_IF))
            half.fast = &cache.fast;
        // 5.-7. Empty: nothing to do. Otherwise the cached handler, or the
        // recognition chain on the first pass.
        if (line[0] == 0) {
            cache.dispatch |= static_cast<uint32_t>(CODE_NOTHING) << shift;
        } else {
            unsigned code = (cache.dispatch >> shift) & 0xFF;
            if (code != 0) {
                StatementHandler h = CODE_TABLE.by_code[code];
                half.row = row_of_code(code);
                if (h != nullptr) {
                    int r = h(in, half);
                    if (code == CODE_END_SUB) stop = r;
                } else {
                    allow_fast(half, FAST_SKIP);
                }
            } else {
                bool taken = false;
                for (const StatementRow& row : STATEMENT_ROWS) {
                    half.row = &row;
                    int r = row.handler(in, half);
                    if (r == NOT_MINE) continue;
                    if (r == END_RUN) return;
                    taken = true;
                    // load replaced the program: it stores no code.
                    if (row.handler == handle_load) break;
                    cache.dispatch |= static_cast<uint32_t>(row.code) << shift;
                    if (row.code == CODE_END_SUB) stop = r;
                    break;
                }
                if (!taken) {
                    cache.dispatch |= static_cast<uint32_t>(CODE_NOTHING) << shift;
                    size_t n = std::strlen(line);
                    if (!in.error_flag && !(n > 0 && line[n - 1] == ':')) raise_error(in, line);
                }
            }
            if (stop == STOP_RUN) return;
        }
        // 8. The console input mode from system.io.inputblock's cell.
        in.console.set_blocking(in.inputblock_cell != nullptr && *in.inputblock_cell == 1.0);
        // 9. The error report; an error that stops the script fails the run.
        if (in.error_flag && !report_error(in, in.current_source, line)) {
            in.run_failed = true;
            return;
        }
        // 10. A requested stop, or standard output lost.
        if (must_stop(in)) return;
    }
}

}  // namespace rill
