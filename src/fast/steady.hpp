// The steps of the steady kinds (fast/steady_kinds.hpp), one struct a
// kind, inline where the run loop runs them. A generic kind's struct names
// its record and runs it the way its handler does; a specialization
// derives from its twin's struct and adds two functions: takes, whether a
// line whose record holds takes the specialization (its shape), and run,
// its fast form under its guards, which gives Step::MISS, having done
// nothing, when they do not hold (the twin then runs the line).
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fast/block_if.hpp"
#include "fast/counted_step.hpp"
#include "fast/settled_call.hpp"
#include "fast/settled_operation.hpp"
#include "fast/steady_kinds.hpp"
#include "expr/plan_run.hpp"
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "state/line_record.hpp"
#include "state/line_table.hpp"

namespace rill {

// How a step ended, which says what the run loop does after it.
enum class Step : uint8_t {
    NEXT,     // it changed nothing but pc, or nothing the console's input
              // mode follows, and raised no error: the next line at once
    SUCCESSOR,  // as NEXT, pc set to the line's steady_next, a line of the
                // table: it is read without a test of its position
    AGREED,   // it raised no error, wrote nothing and requested no stop:
              // the console's input mode follows the cell of
              // system.io.inputblock, then the next line
    CHECKED,  // the checks after a line: an error report, a stop
    STOP,     // the run ends
    MISS,     // a specialization's guards did not hold: its twin runs
};

// What a step runs on: the line's own entry, the flags, jump and record
// slot of the half it runs (the whole line, or the part a one-line if
// chose), the working copy (written only for an error report) and the run
// loop's half, which half() fills for the statements' own runs. Built
// where it is used, so that a whole line's step addresses its caches
// directly.
struct SteadyHalf {
    LineEntry& entry;
    uint8_t& flags;
    int32_t& jump;
    std::unique_ptr<LineRecord>& record;
    char* line;
    LineHalf& loop_half;

    LineHalf& half() {
        loop_half.flags = &flags;
        loop_half.jump = &jump;
        loop_half.record = &record;
        return loop_half;
    }
};

// What a specialization's shape is checked on: the line table, the line's
// own entry and its caches.
struct SteadyChoice {
    const LineEntry* entries;
    int32_t count;
    const LineEntry& entry;
    const LineEntry& cache;
};

// An assignment from its record; the working copy is written only for an
// error report (raised here, or before, by a one-line if's condition): the
// text as the evaluation leaves it, cut at its first '=' by the full
// evaluation. The single-operand bit, set on the first pass, chooses the
// entry point; it is not updated on later passes.
[[gnu::always_inline]] inline void assign_from_record(Interpreter& in, uint8_t flags, char* line,
                                                     AssignmentRecord& r) {
    bool simple = (flags & FLAG_SIMPLE_1) != 0;
    evaluate_inline(in, r.text, simple, false, line);
    if (in.error_flag) {
        const std::string& t = r.text.text;
        std::memcpy(line, t.c_str(), t.size() + 1);
        if (!simple)
            if (char* eq = std::strchr(line, '=')) *eq = 0;
    }
}

// The position after the line at position and the lines after it that do
// nothing whenever they run (an empty line, a label, endif: their code
// known, neither an eval line nor a one-line if), an else whose endif is
// known leading past that endif: where a settled store on the line goes on.
// Skipping them changes nothing a program can see: they raise no error and
// store nothing, and a traced run passes over none.
int32_t quiet_successor(const LineEntry* entries, int32_t count, int32_t position);

namespace steady {

// The generic kinds. holds: whether a half's record (and jump) is one the
// kind runs, with the shortcut to it; takes: every line whose record holds
// (a specialization that does not narrow it keeps this).
struct QUIET {
    using Record = NoRecord;
    static bool holds(LineRecord*, int32_t, SteadyShortcut&) { return true; }
    static bool takes(const SteadyChoice&, Record*) { return true; }
    [[gnu::always_inline]] static Step run(Interpreter&, SteadyHalf&, Record*) { return Step::NEXT; }
};

struct ELSE {
    using Record = NoRecord;
    // (Only once its endif is known.)
    static bool holds(LineRecord*, int32_t jump, SteadyShortcut&) { return jump != 0; }
    static bool takes(const SteadyChoice&, Record*) { return true; }
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record*) {
        in.pc = s.jump + 1;
        return Step::NEXT;
    }
};

// The kinds that run a record of their statement's.
template <class Statement>
struct FromRecord {
    using Record = typename Statement::Record;
    static bool holds(LineRecord* record, int32_t, SteadyShortcut& known) {
        Record* r = record != nullptr ? std::get_if<Record>(record) : nullptr;
        known.set(r);
        return r != nullptr;
    }
    static bool takes(const SteadyChoice&, Record*) { return true; }
};

struct ASSIGN : FromRecord<statement::ASSIGN> {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        assign_from_record(in, s.flags, s.line, *r);
        return Step::CHECKED;
    }
};

struct NEXT : FromRecord<statement::NEXT> {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf&, Record* r) {
        next_step(in, *r);
        return Step::CHECKED;
    }
};

struct IF : FromRecord<statement::IF> {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        run_if(in, s.half(), *r);
        return Step::CHECKED;
    }
};

struct CALL : FromRecord<statement::CALL> {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        run_call(in, s.half(), *r);
        return Step::CHECKED;
    }
};

struct END_SUB : FromRecord<statement::END_SUB> {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        return run_end_sub(in, s.flags, *r) == STOP_RUN ? Step::STOP : Step::CHECKED;
    }
};

struct GOTO : FromRecord<statement::GOTO> {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        LineHalf& h = s.half();
        h.row = &STATEMENT_ROWS[ROW_OF_CODE.at[CODE_GOTO]];
        run_goto(in, h, *r);
        return Step::CHECKED;
    }
};

// The specializations. A settled store raises no error, writes no output
// and requests no stop: after it the run goes on past the lines that do
// nothing (LineEntry::steady_next).

// Whether a store into the entry may change the cell the console's input
// mode follows: the cell of system.io.inputblock, which the one entry of
// that name holds (names are kept as they are written, and an entry stays
// until the reset).
inline bool holds_input_mode(const VariableEntry* e) {
    static constexpr char NAME[] = "system.io.inputblock";
    return e->name_length == sizeof NAME - 1 && std::memcmp(e->name, NAME, sizeof NAME - 1) == 0;
}

// An operation of the settled shape (fast/settled_operation.hpp), by
// run_settled_operation, while the text runs the plan it was chosen for:
// the shapes SETTLED_ASSIGN, after it in the table, does not take (a
// remainder, two operators: "n=3*n+1"); a store into system.io.inputblock
// is left to the twin.
struct SETTLED_OPERATION : ASSIGN {
    static bool takes(const SteadyChoice& c, Record* r) {
        const Plan* p = r->text.plan;
        if (p == nullptr || r->text.mode != PLAN_FULL || (c.cache.then_flags & FLAG_SIMPLE_1) != 0) return false;
        if (!p->to_register && p->target_entry != nullptr && holds_input_mode(p->target_entry)) return false;
        r->settled_form = settled_form(*p);
        r->settled = r->settled_form != SettledForm::NONE ? p : nullptr;
        return r->settled != nullptr;
    }
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        const Plan* p = r->text.plan;
        if (p == nullptr || p != r->settled || r->text.mode != PLAN_FULL || (s.flags & FLAG_SIMPLE_1) != 0 ||
            !run_settled_operation(in, *p, r->settled_form))
            return Step::MISS;
        in.pc = s.entry.steady_next;
        return Step::SUCCESSOR;
    }
};

// A copy, or an operator other than ^ and %, on numbers, by
// run_settled_plan; a plan made since takes the twin. A store into
// system.io.inputblock is left to the twin, so that the next line follows
// at once (a later plan of the text stores into the same name).
struct SETTLED_ASSIGN : ASSIGN {
    static bool takes(const SteadyChoice&, Record* r) {
        const Plan* p = r->text.plan;
        if (p == nullptr) return false;
        if (!p->to_register && p->target_entry != nullptr && holds_input_mode(p->target_entry)) return false;
        if (p->quick == QuickShape::COPY) return true;
        return p->quick == QuickShape::BINARY && p->quick_op != Operator::Power &&
               p->quick_op != Operator::Modulo;
    }
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        Plan* p = r->text.plan;
        uint8_t mode = (s.flags & FLAG_SIMPLE_1) != 0 ? PLAN_SIMPLE : PLAN_FULL;
        int result;
        if (p == nullptr || r->text.mode != mode || !run_settled_plan(in, *p, result)) return Step::MISS;
        in.pc = s.entry.steady_next;
        return Step::SUCCESSOR;
    }
};

// A single-operand copy of a variable into a variable ("a=b"), both
// entries known. The record keeps the plan it was shaped for (copied):
// while the text runs that plan and the source holds a number, the copy is
// a store of that number (what run_settled_plan makes of it, with the
// checks that cannot change between runs made once). A copy into
// system.io.inputblock is left to the twin, so that the next line follows
// at once.
struct COPY : ASSIGN {
    static bool takes(const SteadyChoice& c, Record* r) {
        const Plan* p = r->text.plan;
        if (p == nullptr || r->text.mode != PLAN_SIMPLE || (c.cache.then_flags & FLAG_SIMPLE_1) == 0 ||
            !p->simple || p->quick != QuickShape::COPY || p->to_register || p->target_entry == nullptr ||
            p->quick_a->kind != PlanOperand::Kind::Variable || p->quick_a->entry == nullptr ||
            holds_input_mode(p->target_entry))
            return false;
        r->copied = p;
        return true;
    }
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        const Plan* p = r->text.plan;
        if (p != r->copied || r->text.mode != PLAN_SIMPLE || (s.flags & FLAG_SIMPLE_1) == 0) return Step::MISS;
        const VariableEntry* source = p->quick_a->entry;
        if (source->kind != KIND_NUMBER) return Step::MISS;
        VariableTable::store_number(p->target_entry, source->cell);
        in.pc = s.entry.steady_next;
        return Step::SUCCESSOR;
    }
};

// A single-operand store into an element ("f[j]=0"), by
// store_known_element, as the plan's own quick shape does; a missing
// element of a settled index is made, as the twin makes it. A missing
// element of another index, or one kept sparse, misses (the twin makes or
// finds it). No element is system.io.inputblock: the next line follows at
// once.
struct ELEMENT_STORE : ASSIGN {
    static bool takes(const SteadyChoice& c, Record* r) {
        const Plan* p = r->text.plan;
        return p != nullptr && p->quick == QuickShape::ELEMENT_STORE && (c.cache.then_flags & FLAG_SIMPLE_1) != 0;
    }
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        Plan* p = r->text.plan;
        if (p == nullptr || r->text.mode != PLAN_SIMPLE || (s.flags & FLAG_SIMPLE_1) == 0 ||
            p->quick != QuickShape::ELEMENT_STORE || in.index_depth != 0 || !store_known_element(in, *p, true))
            return Step::MISS;
        in.pc = s.entry.steady_next;
        return Step::SUCCESSOR;
    }
};

// next as the counted step (its jump included), which raises no error,
// writes no output and requests no stop, as a settled store.
struct COUNTED_NEXT : NEXT {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf&, Record* r) {
        return counted_step(in, *r) ? Step::AGREED : Step::MISS;
    }
};

// The loop a next line closes has one line for its body, an assignment
// (neither an eval line nor a one-line if) from which the lines that do
// nothing lead on to next, or begins with a block if: its passes run as
// one step each (fast/counted_loop.hpp). Its code is the run loop's own, which sees
// whether the run watches every line.
struct COUNTED_LOOP : NEXT {
    static bool takes(const SteadyChoice& c, Record* r) {
        int32_t position = static_cast<int32_t>(&c.entry - c.entries);
        int32_t body = r->for_line + 1;
        if (body >= position || body + 1 >= c.count) return false;
        uint32_t dispatch = LineTable::caches_of(&c.entries[body])->dispatch;
        // (Or a block if whose false condition leads to next: its partner,
        // found on its first false pass, is checked again when the passes
        // begin.)
        if ((dispatch & (NOT_EVAL | NOT_ONE_LINE_IF | 0xFFFF)) == (NOT_EVAL | NOT_ONE_LINE_IF | CODE_IF)) {
            int32_t jump = LineTable::caches_of(&c.entries[body])->then_jump;
            return jump == 0 || jump + 1 == position;
        }
        return (dispatch & (NOT_EVAL | NOT_ONE_LINE_IF | 0xFFFF)) ==
                   (NOT_EVAL | NOT_ONE_LINE_IF | CODE_ASSIGN) &&
               quiet_successor(c.entries, c.count, body) == position;
    }
};

// A block if by its settled condition, which raises no error and stores
// only into the result register and the line's flags (never into
// system.io.inputblock): the next line follows at once. It runs a whole
// line, which no pending error precedes.
struct SETTLED_IF : IF {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        return settled_if_step<false>(in, s.flags, s.jump, *r) ? Step::NEXT : Step::MISS;
    }
};

// A block if whose condition was examined as an operation on an element,
// by element_if_step.
struct ELEMENT_IF : IF {
    static bool takes(const SteadyChoice&, Record* r) {
        const Plan* p = r->condition.plan;
        return p != nullptr && p != r->settled && p == r->examined && r->element_operation;
    }
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        return element_if_step(in, s.flags, s.jump, *r) ? Step::AGREED : Step::MISS;
    }
};

// A goto whose label variable, once found, holds the number of a line
// with a line after it, as run_goto takes it (it stores nothing and raises
// no error).
struct SETTLED_GOTO : GOTO {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf&, Record* r) {
        const VariableEntry* e = r->target;
        if (e == nullptr || e->kind != KIND_NUMBER) return Step::MISS;
        double v = e->cell;
        if (!(v >= -1.0 && v + 1.0 < static_cast<double>(in.lines.size()))) return Step::MISS;
        // (Truncated toward zero, as run_goto truncates it.)
        in.pc = static_cast<int32_t>(v) + 1;
        return Step::NEXT;
    }
};

// A call bound as a whole, by run_call's bound steps (which check its
// head value). A call that has settled on numbers since takes SETTLED_CALL
// from its next pass, with a full budget.
struct BOUND_CALL : CALL {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf& s, Record* r) {
        if (r->bound_head == 0) return Step::MISS;
        run_call(in, s.half(), *r);
        if (r->settled && settled_on_numbers(*r)) {
            s.entry.steady = STEADY_SETTLED_CALL;
            s.entry.budget = MISS_BUDGET;
        }
        return Step::CHECKED;
    }
};

// A settled call whose every step is a number's, checked whole before its
// first store (fast/settled_call.hpp); it raises no error, writes nothing,
// requests no stop and stores nothing into system.io.inputblock.
struct SETTLED_CALL : CALL {
    static bool takes(const SteadyChoice&, Record* r) { return settled_on_numbers(*r); }
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf&, Record* r) {
        return enter_settled_call(in, *r) ? Step::NEXT : Step::MISS;
    }
};

// _@ of a frame whose slots hold numbers of known entries, none of them
// system.io.inputblock's, while "this" holds a number
// (fast/settled_call.hpp).
struct NUMBER_END_SUB : END_SUB {
    [[gnu::always_inline]] static Step run(Interpreter& in, SteadyHalf&, Record* r) {
        return end_number_frame(in, *r) ? Step::NEXT : Step::MISS;
    }
};

}  // namespace steady

// SETTLED_ONE_LINE_IF's fast form: the condition of a one-line if whose
// plan has the settled shape, into the result register, while the text
// runs the plan it was chosen for and no error is pending. Its code is the
// run loop's own, as its twin's.
[[gnu::always_inline]] inline bool one_line_if_settled(Interpreter& in, const OneLineIfRecord& r) {
    const Plan* p = r.condition.plan;
    return p != nullptr && p == r.settled && r.condition.mode == PLAN_FULL_REGISTER && in.error_flag == 0 &&
           run_settled_operation(in, *p, r.settled_form);
}

// The steady kind of a one-line if seen before, kept in its entry with its
// record: SETTLED_ONE_LINE_IF when its condition's plan has the settled
// shape, with a full budget of misses.
void remember_one_line_if(LineEntry& entry, OneLineIfRecord& r);

// The code a half's steady kind is found by (an endif does what an empty
// line does).
constexpr unsigned steady_code(unsigned code) {
    return code == CODE_ENDIF ? static_cast<unsigned>(CODE_NOTHING) : code;
}

// Whether a line of the code runs from its record on the steady path (so
// never as a handler's).
constexpr bool has_steady_kind(unsigned code) {
    for (unsigned kind = 0; kind < STEADY_KIND_COUNT; kind++)
        if (CODE_OF_STEADY[kind] != CODE_NONE && CODE_OF_STEADY[kind] == steady_code(code)) return true;
    return false;
}

// The generic kind that runs a half of the code from its record (and
// jump), with the shortcut to the record; STEADY_NONE when the half has
// none that holds (or its code is not known). Made from the table: its
// generic rows in order.
#define RILL_STEADY_HOLDS_STEP(NAME)                                                          \
    if (CODE_OF_STEADY[STEADY_##NAME] == code && TWIN_OF_STEADY[STEADY_##NAME] == STEADY_##NAME && \
        steady::NAME::holds(record, jump, known))                                             \
        return STEADY_##NAME;
#define RILL_STEADY_HOLDS_LABEL(NAME) RILL_STEADY_HOLDS_STEP(NAME)
#define RILL_STEADY_HOLDS_LOOP(NAME)
#define RILL_STEADY_HOLDS(NAME, code, twin, stats, form) RILL_STEADY_HOLDS_##form(NAME)
[[gnu::always_inline]] inline uint8_t generic_kind_inline(unsigned code, LineRecord* record, int32_t jump,
                                                         SteadyShortcut& known) {
    code = steady_code(code);
    RILL_STEADY_KINDS(RILL_STEADY_HOLDS)
    return STEADY_NONE;
}
#undef RILL_STEADY_HOLDS
#undef RILL_STEADY_HOLDS_LOOP
#undef RILL_STEADY_HOLDS_LABEL
#undef RILL_STEADY_HOLDS_STEP
uint8_t generic_kind(unsigned code, LineRecord* record, int32_t jump, SteadyShortcut& known);

// The step of a generic kind, made from the table: for a whole line's
// first run from its record (after which its steady kind is chosen), and
// for the part a one-line if chose.
Step run_generic(uint8_t kind, Interpreter& in, SteadyHalf& s, SteadyShortcut known);

// The steady kind of a whole line of the code whose record has run, with
// the shortcut to its record: the generic kind, or the last of its
// specializations (in the table's order) that takes the line, with a full
// budget of misses.
void remember_steady(const LineEntry* entries, int32_t count, LineEntry& entry, LineEntry& cache,
                     unsigned code);

// The last miss of a specialization's budget: the line runs its twin for
// a backoff, which doubles with each deoptimization of the line.
inline void deoptimize(LineEntry& entry) {
    entry.deopted = entry.steady;
    entry.steady = STEADY_BACKOFF;
    uint32_t backoff = static_cast<uint32_t>(FIRST_BACKOFF) << entry.backoff_shift;
    entry.budget = static_cast<uint16_t>(backoff < LAST_BACKOFF ? backoff : LAST_BACKOFF);
    if (backoff < LAST_BACKOFF) entry.backoff_shift++;
}


}  // namespace rill
