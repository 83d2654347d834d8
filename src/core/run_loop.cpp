#include "core/run_loop.hpp"

#include <cstdio>
#include <iterator>

#include "core/diagnostics.hpp"
#include "state/errors.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "core/prompt.hpp"
#include "fast/counted_loop.hpp"
#include "fast/stats.hpp"
#include "fast/steady.hpp"
#include "fast/steady_kinds.hpp"
#include "expr/expression.hpp"
#include "platform/interrupt.hpp"

namespace rill {

namespace {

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

// The condition of a one-line if: 0 chooses the then-part, 1 the
// else-part.
inline int one_line_if_condition(Interpreter& in, OneLineIfRecord& r) {
    evaluate_inline(in, r.condition, false, true, in.eval_text.data);
    return in.vars.result_register.number != 0 ? 0 : 1;
}

// The one-line if step: 0 not a one-line if, 1 then-part, 2 else-part;
// the chosen part is left in the working copy. The condition text and both
// parts depend only on the line's text: they are derived once, into the
// line's third record.
int one_line_if_step(Interpreter& in, std::unique_ptr<LineRecord>& slot) {
    char* line = in.current_line.data;
    if (std::strncmp(line, "if ", 3) != 0) return 0;
    OneLineIfRecord* known = slot ? std::get_if<OneLineIfRecord>(slot.get()) : nullptr;
    if (known == nullptr) {
        const char* then_part;
        const char* else_part;
        if (!split_one_line_if(line, then_part, else_part)) return 0;
        line[2] = '=';
        remove_spaces(line);
        if (!slot) slot = std::make_unique<LineRecord>();
        known = &slot->emplace<OneLineIfRecord>();
        known->condition.text = line;
        known->then_part = then_part;
        known->else_part = else_part;
    }
    int chosen = one_line_if_condition(in, *known);
    const std::string& part = chosen == 0 ? known->then_part : known->else_part;
    std::memcpy(line, part.c_str(), part.size() + 1);
    return chosen + 1;
}

// The working copy a half run on the steady path leaves, made only for its
// error report: the half's text, a call's cut to its head. An assignment
// and an if leave theirs as they run.
void steady_working_copy(Interpreter& in, const std::string& text, const LineRecord* record,
                         unsigned code) {
    if (code == CODE_ASSIGN || code == CODE_IF) return;
    char* line = in.current_line.data;
    std::memcpy(line, text.c_str(), text.size() + 1);
    if (code == CODE_CALL) line[std::get<CallRecord>(*record).head_length] = 0;
}

// What the handler path's steps 5 to 8 leave: whether the run ends (an
// "end", or the end of a subroutine with no active call), and whether the
// line is a built-in's whose code is known (handler_line, with its code).
struct HandlerPath {
    bool ends = false;
    bool handler_line = false;
    unsigned code = CODE_NONE;
};

// Steps 5 to 8 of the handler path, for the line whose caches are cache:
// text is the line's, or the part's a one-line if chose (chosen 0 or 1;
// -1 for a whole line).
HandlerPath run_handler_path(Interpreter& in, LineEntry& cache, const std::string& text, int chosen) {
    char* line = in.current_line.data;
    // 5. The handler path: the working copy of the line (or of the part
    // a one-line if chose).
    std::memcpy(line, text.c_str(), text.size() + 1);
    int stop = 0;
    HandlerPath ran;
    // 6. eval lines are recomputed on every pass.
    if (!(cache.dispatch & NOT_EVAL) && chosen < 0) {
        if (eval_step(in)) {
            cache.dispatch = 0;
            cache.then_flags = cache.else_flags = 0;
            cache.then_jump = cache.else_jump = 0;
            cache.drop_derived();
        } else {
            cache.dispatch |= NOT_EVAL;
        }
    }
    // 7. Select the half: the whole line, the then-part or the else-part.
    int shift = 0;
    LineHalf half{nullptr, line, &cache.then_flags, &cache.then_jump, &cache.records[0]};
    if (!(cache.dispatch & NOT_ONE_LINE_IF)) {
        int r = chosen >= 0 ? chosen + 1 : one_line_if_step(in, cache.records[2]);
        if (r == 2) {
            shift = 8;
            half.flags = &cache.else_flags;
            half.jump = &cache.else_jump;
            half.record = &cache.records[1];
        } else if (r == 0) {
            cache.dispatch |= NOT_ONE_LINE_IF;
        }
    }
    // 8. Empty: nothing to do. Otherwise the cached handler, or the
    // recognition chain on the first pass.
    if (line[0] == 0) {
        cache.dispatch |= static_cast<uint32_t>(CODE_NOTHING) << shift;
    } else {
        unsigned code = (cache.dispatch >> shift) & 0xFF;
        if (code != 0) {
            // (An empty line and an endif whose code is known do nothing.)
            const StatementRow* row = row_of_code(code);
            half.row = row;
            half.cached = true;
            if (row != nullptr && code != CODE_ENDIF) {
                int r = row->handler(in, half);
                if (code == CODE_END_SUB) stop = r;
                ran.code = code;
                ran.handler_line = shift == 0 && chosen < 0 && (cache.dispatch & NOT_EVAL) &&
                                   (cache.dispatch & NOT_ONE_LINE_IF) && !has_steady_kind(code);
            }
        } else {
            bool taken = false;
            for (const StatementRow& row : STATEMENT_ROWS) {
                half.row = &row;
                int r = row.handler(in, half);
                if (r == NOT_MINE) continue;
                if (r == END_RUN) {
                    ran.ends = true;
                    return ran;
                }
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
        ran.ends = stop == STOP_RUN;
    }
    return ran;
}

bool must_stop(Interpreter& in) {
    if (!in.stop_requested && !in.out.failed()) return false;
    in.run_failed = true;
    return true;
}

}  // namespace

// The run loop. What it relies on:
// 1. The caches of the line at position k (dispatch word, flag bytes, jump
//    caches, records) live in the entry at k + 1: the loop reads the line,
//    advances pc, and addresses them at the new pc.
// 2. A line's text does not change until the program is loaded again or
//    reset, which drops every entry: what a half derived from its text on
//    its first accepted pass (its record) holds until then.
// 3. What a record took from the variables is guarded where it is used,
//    by a stamp of one of the signals state/stamps.hpp lists: an entry
//    found stays where it is (entries never move until the reset); a name
//    found missing is looked up again once entries have been created; a
//    plan runs only while the postfix cache entry it decoded is unchanged,
//    and was made for the mode it is asked for.
// 4. A flag bit, once set, stays set until the reset; records read the
//    bits on every run, so a bit newly set takes effect at once.
// 5. eval lines are recognised afresh on every pass (a new text drops the
//    line's caches). Every other line whose code is known runs its record
//    on the steady path, without the working copy, which is made only for
//    an error report; a one-line if runs its condition, then the chosen
//    part's record. Lines without a record to run (the first pass, the
//    built-ins, eval lines) take the handler path, whose handlers build the
//    record and run it the same way. A whole line's first run from its
//    record (run_generic) or by its cached handler chooses its steady kind,
//    kept in its own entry (steady); later passes jump to that kind's code
//    at once, the one dispatch, whose labels the table of steady kinds
//    makes (fast/steady_kinds.hpp); the handler path clears it. A steady
//    kind that is a specialization tries its fast form and on a miss runs
//    its twin, under the one miss policy.
// 6. In reference mode every record is dropped before its line runs, so
//    every pass is a first pass for the handlers; the dispatch word, flags
//    and jump caches, which the language itself keeps, stay.
// 7. Errors are recorded, never unwound: a handler returns, and the report
//    comes once, after the line.
// 8. A trace names every line before it runs and changes nothing else: a
//    traced run takes the same path, line by line, as one without it.
namespace {
// True when a setting asks for work on every line: a trace, reference
// mode, a line budget of the fuzzing sandbox, the calculator's prompt
// (Ctrl-C there stops the statement) or the run's statistics. Only the prompt can end during a
// run, when a program is loaded in place of the calculator.
bool watched_run(const Interpreter& in) {
    return in.trace || in.reference || in.sandbox.line_budget >= 0 || in.at_prompt || in.stats != nullptr;
}

// The loop itself, made twice: watched is watched_run's answer. Returns
// true when the watched loop is no longer needed (the run goes on in the
// other), false when the run ends.
template <bool watched>
bool run_lines(Interpreter& in) {
    char* line = in.current_line.data;
    // Reference mode keeps nothing derived: no line is remembered in its
    // entry, and every pass is a first pass. A trace and a line budget
    // follow the same path as a run without them.
    const bool keeps_steady = !in.reference;
    // What the steady path reads on every line, taken again after whatever
    // may replace the program or the cell of system.io.inputblock (the
    // handler path, an error report, Ctrl-C in the calculator): the line
    // table, and the cell with the bytes it held when the console's input
    // mode was last made to agree with it. Until the first steady line
    // after taking them has compared them, the cell read is one whose
    // bytes cannot be the ones agreed (UNKNOWN_CELL against UNKNOWN_AGREED),
    // and the comparison that fails takes the real cell; after the handler
    // path, which makes the mode agree with the cell, the real cell and its
    // bytes are taken at once.
    static const double NO_CELL = 0.0;
    static const double UNKNOWN_CELL = 0.0;  // bits 0
    constexpr uint64_t UNKNOWN_AGREED = 1;
    LineEntry* entries = nullptr;
    uint32_t count = 0;
    const double* real_cell = &NO_CELL;
    const double* block_cell = &UNKNOWN_CELL;
    uint64_t agreed = UNKNOWN_AGREED;
    auto take_table = [&] {
        entries = in.lines.entries();
        count = static_cast<uint32_t>(in.lines.size());
        real_cell = in.inputblock_cell != nullptr ? in.inputblock_cell : &NO_CELL;
        block_cell = &UNKNOWN_CELL;
        agreed = UNKNOWN_AGREED;
    };
    take_table();
    // The half the steady path hands the statements' own runs (flags, jump
    // and record set per line by SteadyHalf::half).
    LineHalf steady_half{nullptr, line, nullptr, nullptr, nullptr, true};
    // Steps 9 to 11 of the handler path (below); false when the run ends.
    auto after_handler = [&] {
        // 9. The console input mode from system.io.inputblock's cell.
        in.console.set_blocking(in.inputblock_cell != nullptr && *in.inputblock_cell == 1.0);
        take_table();
        // (The mode now agrees with the cell's bytes.)
        block_cell = real_cell;
        std::memcpy(&agreed, block_cell, sizeof agreed);
        // 10. The error report; an error that stops the script fails the run.
        if (in.error_flag && !report_error(in, in.current_source, line)) {
            in.run_failed = true;
            return false;
        }
        // 11. A requested stop, or standard output lost.
        return !must_stop(in);
    };
    // The console input mode from system.io.inputblock's cell, changed
    // only when the cell's bytes have.
    auto agree_anew = [&]() __attribute__((noinline)) {
        block_cell = real_cell;
        uint64_t bits;
        std::memcpy(&bits, block_cell, sizeof bits);
        bool blocking = *block_cell == 1.0;
        if (blocking != in.console.blocking()) in.console.set_blocking(blocking);
        agreed = bits;
    };
    auto agree_input_mode = [&] {
        uint64_t bits;
        std::memcpy(&bits, block_cell, sizeof bits);
        if (bits != agreed) [[unlikely]] agree_anew();
    };
    // The checks after a line run on the steady path: one test covers a
    // pending error, a requested stop and lost output; working_copy makes
    // the working copy for an error report (only then are the line's text,
    // record and code read). False when the run ends.
    auto after_steady_line = [&](auto&& working_copy) __attribute__((always_inline)) {
        agree_input_mode();
        if ((in.error_flag | static_cast<int>(in.stop_requested) | in.out.error()) != 0) [[unlikely]] {
            if (in.error_flag) {
                working_copy();
                // (A steady line keeps the program: its source line is found
                // from its position.)
                in.current_source = entries[in.current_position].source_line;
                bool goes_on = report_error(in, in.current_source, line);
                take_table();
                if (!goes_on) {
                    in.run_failed = true;
                    return false;
                }
            }
            if (must_stop(in)) return false;
        }
        return true;
    };
    // The code of each steady kind (STEADY_NONE: the handler path), in the
    // order of the kinds: the label steady_NAME. In the unwatched loop each
    // kind's code ends by reading the next line and jumping to its kind's
    // code itself (NEXT_LINE), so that every kind has a dispatch of its
    // own, which the processor predicts from the kind it comes from.
    static void* const STEADY_CODE[] = {
#define RILL_STEADY_LABEL(NAME, code, twin, stats, form) &&steady_##NAME,
        RILL_STEADY_KINDS(RILL_STEADY_LABEL)
#undef RILL_STEADY_LABEL
    };
    static_assert(std::size(STEADY_CODE) == STEADY_KIND_COUNT, "code for every steady kind");
    // The line being run and its caches (at the next position: never read
    // for the end marker, the last line).
    LineEntry* line_entry = nullptr;
    LineEntry* line_cache = nullptr;
    // The part a one-line if run from its entry chose, when the part takes
    // the handler path (-1: none).
    int chosen_before = -1;
// The statistics, counted only by the watched loop (which every run with
// statistics takes): an event of the line's specialization kind.
#define COUNT_STAT(kind, field)                                              \
    do {                                                                     \
        if constexpr (watched)                                               \
            if (in.stats != nullptr) [[unlikely]]                            \
                in.stats->by_kind[kind].field++;                             \
    } while (0)
// The contract of every specialization: its fast form tried under its
// guards; a hit (HIT) goes on to the next line; a miss (MISS) spends one of
// its budget, deoptimizing the line when it spends the last, and runs the
// generic twin's code, which follows it.
#define HIT()                                                                \
    do {                                                                     \
        if constexpr (watched)                                               \
            if (in.stats != nullptr) [[unlikely]] {                          \
                in.stats->by_kind[line_entry->steady].taken++;               \
                in.stats->mark(in.current_position, RunStats::LINE_SPECIALIZED); \
            }                                                                \
    } while (0)
// A line that left the generic path by a fast form no twin backs.
#define MARK_SPECIALIZED()                                                   \
    do {                                                                     \
        if constexpr (watched)                                               \
            if (in.stats != nullptr) in.stats->mark(in.current_position, RunStats::LINE_SPECIALIZED); \
    } while (0)
#define MISS()                                                               \
    do {                                                                     \
        COUNT_STAT(line_entry->steady, missed);                              \
        if (--line_entry->budget == 0) {                                     \
            COUNT_STAT(line_entry->steady, deopted);                         \
            deoptimize(*line_entry);                                         \
        }                                                                    \
    } while (0)
// 1. Read the line at pc and advance; its caches live at the new pc.
// READ_SUCCESSOR is for a pc known to be a line of the table (a line's
// steady_next, which quiet_successor keeps before the end marker).
#define READ_SUCCESSOR()                                             \
    do {                                                             \
        int32_t successor = in.pc;                                   \
        line_entry = &entries[successor];                            \
        in.current_position = successor;                             \
        in.pc = successor + 1;                                       \
        line_cache = LineTable::caches_of(line_entry);               \
    } while (0)
#define READ_LINE()                                                  \
    do {                                                             \
        if (static_cast<uint32_t>(in.pc) >= count) return false;     \
        READ_SUCCESSOR();                                            \
    } while (0)
// Go on to the next line: in the watched loop through its checks, else
// read by READ and straight to its kind's code.
#define NEXT_BY(READ)                                \
    do {                                             \
        if constexpr (watched) {                     \
            goto next_line;                          \
        } else {                                     \
            READ();                                  \
            goto* STEADY_CODE[line_entry->steady];   \
        }                                            \
    } while (0)
#define NEXT_LINE() NEXT_BY(READ_LINE)
#define NEXT_SUCCESSOR() NEXT_BY(READ_SUCCESSOR)
[[maybe_unused]] next_line:
    if constexpr (watched) {
        // Ctrl-C in the calculator: the statement has stopped. (Only the
        // prompt catches it: elsewhere none is ever pending.)
        if (interrupt_pending()) {
            back_to_prompt(in);
            take_table();
        }
        if (!watched_run(in)) return true;
        if (in.sandbox.between_lines != nullptr) in.sandbox.between_lines(in);
        if (in.sandbox.line_budget >= 0 && in.sandbox.line_budget-- == 0) return false;
    }
    READ_LINE();
    // A trace names the line before it runs, whichever way it runs (the
    // end marker is no line).
    if constexpr (watched) {
        if (in.trace && static_cast<unsigned char>(line_entry->text[0]) != 0xFF)
            trace_line(in, in.current_position);
        if (in.stats != nullptr) in.stats->mark_run(in.current_position);
    }
    // The steady path of a line that ran through its record before, as its
    // own entry remembers: the record runs at once.
    goto* STEADY_CODE[line_entry->steady];

// The code of each kind whose step is a struct of fast/steady.hpp, made
// from the table: the step run on the whole line, then what its end asks
// for. A specialization's hit is counted, and a miss spends its budget
// and runs the twin's code.
#define RILL_STEADY_CODE_LOOP(NAME, twin)
#define RILL_STEADY_CODE_LABEL(NAME, twin)
#define RILL_STEADY_CODE_STEP(NAME, twin)                                             \
    steady_##NAME : {                                                                 \
        SteadyHalf s{*line_entry,          line_cache->then_flags, line_cache->then_jump, \
                     line_cache->records[0], line,                steady_half};       \
        Step step = steady::NAME::run(in, s, line_entry->shortcut.get<steady::NAME::Record>()); \
        if (step == Step::AGREED) {                                                   \
            if constexpr (is_specialization(STEADY_##NAME))                           \
                HIT();                                                                \
            else                                                                      \
                MARK_SPECIALIZED();                                                   \
            agree_input_mode();                                                       \
            NEXT_LINE();                                                              \
        }                                                                             \
        if (step == Step::NEXT) {                                                     \
            if constexpr (is_specialization(STEADY_##NAME)) HIT();                    \
            NEXT_LINE();                                                              \
        }                                                                             \
        if (step == Step::SUCCESSOR) {                                                \
            if constexpr (is_specialization(STEADY_##NAME)) HIT();                    \
            NEXT_SUCCESSOR();                                                         \
        }                                                                             \
        if (step == Step::CHECKED) {                                                  \
            if constexpr (is_specialization(STEADY_##NAME)) HIT();                    \
            goto after_steady;                                                        \
        }                                                                             \
        if (step == Step::STOP) return false;                                         \
        MISS();                                                                       \
        goto steady_##twin;                                                           \
    }
#define RILL_STEADY_CODE(NAME, code, twin, stats, form) RILL_STEADY_CODE_##form(NAME, twin)
    RILL_STEADY_KINDS(RILL_STEADY_CODE)
#undef RILL_STEADY_CODE
#undef RILL_STEADY_CODE_STEP
#undef RILL_STEADY_CODE_LOOP
#undef RILL_STEADY_CODE_LABEL
steady_COUNTED_LOOP: {
    // The counted step, then, when it went back to a body of the shape,
    // the loop's passes as one step each (neither raises an error, writes
    // output or requests a stop). Only a run whose lines need no watching
    // one by one takes the passes: a trace, a line budget and the
    // calculator's prompt see every line.
    NextRecord& r = *line_entry->shortcut.next;
    if (counted_step(in, r)) {
        COUNT_STAT(STEADY_COUNTED_NEXT, taken);
        if (in.pc == r.for_line + 1 &&
            (!watched || (!in.trace && in.sandbox.line_budget < 0 && !in.at_prompt &&
                          in.sandbox.between_lines == nullptr))) {
            run_counted_loop(in, r, line_entry);
        }
        if constexpr (watched)
            if (in.stats != nullptr) in.stats->mark(in.current_position, RunStats::LINE_SPECIALIZED);
        agree_input_mode();
        NEXT_LINE();
    }
    MISS();
    goto steady_NEXT;
}
steady_BACKOFF: {
    // A deoptimized line runs its specialization's twin until its backoff
    // ends; then it specializes again, its shape checked afresh.
    LineEntry& entry = *line_entry;
    if (--entry.budget == 0) {
        remember_steady(entries, static_cast<int32_t>(count), entry, *line_cache, CODE_OF_STEADY[entry.deopted]);
        if (is_specialization(entry.steady)) COUNT_STAT(entry.steady, respecialized);
        goto* STEADY_CODE[entry.steady];
    }
    goto* STEADY_CODE[TWIN_OF_STEADY[entry.deopted]];
}
steady_HANDLER: {
    // The handler path's steps for a line whose code is known and which is
    // neither an eval line nor a one-line if.
    LineEntry& entry = *line_entry;
    LineEntry& cache = *line_cache;
    const StatementRow* row = entry.shortcut.row;
    in.current_source = entry.source_line;
    std::memcpy(line, entry.text.c_str(), entry.text.size() + 1);
    LineHalf half{row, line, &cache.then_flags, &cache.then_jump, &cache.records[0], true};
    row->handler(in, half);
    if (!after_handler()) return false;
    NEXT_LINE();
}
steady_SETTLED_ONE_LINE_IF:
    if (one_line_if_settled(in, *line_entry->shortcut.one_line_if)) {
        // A settled condition raises no error: an empty part is done.
        HIT();
        int chosen = in.vars.result_register.number != 0 ? 0 : 1;
        if (((line_cache->dispatch >> (8 * chosen)) & 0xFF) == CODE_NOTHING) NEXT_LINE();
        goto one_line_if_part;
    }
    MISS();
steady_ONE_LINE_IF:
    one_line_if_condition(in, *line_entry->shortcut.one_line_if);
one_line_if_part: {
    // The chosen part (by the condition the register holds): its generic
    // step from its record; a part with none that holds takes the handler
    // path.
    LineEntry& cache = *line_cache;
    auto& r = *line_entry->shortcut.one_line_if;
    int chosen = in.vars.result_register.number != 0 ? 0 : 1;
    unsigned code = (cache.dispatch >> (8 * chosen)) & 0xFF;
    SteadyShortcut known;
    int32_t& jump = chosen == 0 ? cache.then_jump : cache.else_jump;
    uint8_t kind = generic_kind_inline(code, cache.records[chosen].get(), jump, known);
    if (kind != STEADY_NONE) {
        SteadyHalf s{*line_entry,           chosen == 0 ? cache.then_flags : cache.else_flags, jump,
                     cache.records[chosen], line,                                            steady_half};
        // (A part that does nothing, the commonest, needs no step.)
        if (kind != STEADY_QUIET && run_generic(kind, in, s, known) == Step::STOP) return false;
        // (The condition may have raised an error: the checks run after
        // every part.)
        const std::string& part = chosen == 0 ? r.then_part : r.else_part;
        if (!after_steady_line([&] { steady_working_copy(in, part, cache.records[chosen].get(), code); }))
            return false;
        NEXT_LINE();
    }
    chosen_before = chosen;
    goto handler_path_chosen;
}
after_steady:
    // The checks after a whole line run on the steady path.
    if (!after_steady_line([&] {
            // (Found again from the line's position, so that nothing need
            // be kept across the record's run.)
            const LineEntry& ran = entries[in.current_position];
            uint8_t kind = ran.steady == STEADY_BACKOFF ? ran.deopted : ran.steady;
            steady_working_copy(in, ran.text, in.lines.caches_of(in.current_position).records[0].get(),
                                CODE_OF_STEADY[kind]);
        }))
        return false;
    NEXT_LINE();

steady_NONE:
    chosen_before = -1;
handler_path_chosen: {
    LineEntry& entry = *line_entry;
    // The source line for a report after the handler path, which may
    // replace the program.
    in.current_source = entry.source_line;
    // 2. The end marker.
    if (static_cast<unsigned char>(entry.text[0]) == 0xFF) return false;
    LineEntry& cache = *LineTable::caches_of(&entry);
    // 3. Reference mode: nothing derived on an earlier pass is kept.
    if constexpr (watched) if (in.reference) cache.drop_derived();
    // 4. The steady path of a line seen before: its record, or, for a
    // one-line if, its condition and then the chosen part's record. The
    // line's first run from its record sets its steady kind, which its
    // later passes go to at once.
    unsigned code = cache.dispatch & 0xFF;
    uint32_t known_not = cache.dispatch & (NOT_EVAL | NOT_ONE_LINE_IF);
    int chosen = -1;  // the part a one-line if seen before chose
    const std::string* text = &entry.text;
    if (chosen_before >= 0) {
        // Its condition has run: the chosen part takes the handler path.
        OneLineIfRecord* r = entry.shortcut.one_line_if;
        chosen = chosen_before;
        text = chosen == 0 ? &r->then_part : &r->else_part;
    } else if (known_not == (NOT_EVAL | NOT_ONE_LINE_IF)) {
        SteadyShortcut known;
        uint8_t kind = generic_kind(code, cache.records[0].get(), cache.then_jump, known);
        if (kind != STEADY_NONE) {
            SteadyHalf s{entry, cache.then_flags, cache.then_jump, cache.records[0], line, steady_half};
            Step step = run_generic(kind, in, s, known);
            if (step == Step::STOP) return false;
            // The whole line ran through its record: its later passes take
            // the steady path above.
            if (keeps_steady) {
                remember_steady(entries, static_cast<int32_t>(count), entry, cache, code);
                // (A trace names every line: none is passed over.)
                entry.steady_next = in.trace ? in.current_position + 1
                                             : quiet_successor(entries, static_cast<int32_t>(count),
                                                               in.current_position);
            }
            if (step == Step::NEXT || step == Step::SUCCESSOR) NEXT_LINE();
            if (!after_steady_line([&] { steady_working_copy(in, entry.text, cache.records[0].get(), code); }))
                return false;
            NEXT_LINE();
        }
    } else if (known_not == NOT_EVAL && cache.records[2]) {
        if (auto* r = std::get_if<OneLineIfRecord>(cache.records[2].get())) {
            entry.shortcut.one_line_if = r;
            if (keeps_steady) remember_one_line_if(entry, *r);
            goto steady_ONE_LINE_IF;
        }
    }
    // The handler path may replace the line's records (a one-line if's
    // own record, which its entry keeps, stays: only a chosen part's
    // may be replaced).
    if (chosen < 0) entry.steady = STEADY_NONE;
    // 5 to 8.
    HandlerPath ran = run_handler_path(in, cache, *text, chosen);
    if (ran.ends) return false;
    // A built-in's line, its code known, runs its handler at once from
    // now on.
    if (ran.handler_line && keeps_steady) {
        entry.steady = STEADY_HANDLER;
        entry.shortcut.row = row_of_code(ran.code);
    }
    if (!after_handler()) return false;
    NEXT_LINE();
}
#undef NEXT_SUCCESSOR
#undef NEXT_BY
#undef READ_SUCCESSOR
#undef NEXT_LINE
#undef READ_LINE
#undef MISS
#undef MARK_SPECIALIZED
#undef HIT
#undef COUNT_STAT
}
}  // namespace

void run(Interpreter& in, int start) {
    if (start != 0) in.pc = start;
    if (in.error_flag) {
        report_pending_error(in);
        in.run_failed = true;
        return;
    }
    while (watched_run(in) ? run_lines<true>(in) : run_lines<false>(in)) {
    }
}

}  // namespace rill
