// The steady kinds: what a line's own entry says the steady path runs
// (LineEntry::steady), listed once. From this list come the kind enum
// (STEADY_ASSIGN), the run loop's table of labels (each kind's code is the
// label steady_NAME), the code of each kind whose step is a struct of
// fast/steady.hpp, the choice of a line's kind (fast/steady.cpp), the code
// each kind runs (for the error report's working copy), each
// specialization's generic twin and the names the statistics print.
//
//     STEADY(NAME, code, twin, stats name, form)
//
// A specialization is a kind whose twin is another kind: its code tries a
// fast form under its guards and, on a miss, runs the twin's code, which
// is the whole step. A kind that is its own twin is generic; it prints no
// statistics (its stats name is empty). Of the specializations of one
// twin, a line takes the last row whose shape it has: they stand from the
// most general to the most particular.
//
// form: STEP, the struct steady::NAME gives the kind's shape and step and
// its label is made from this list; LABEL, the struct gives its shape but
// the run loop writes its label (what it runs needs what only the loop
// sees); LOOP, the run loop's own kinds, with no struct.
#pragma once
#include <cstdint>

#include "state/statements.hpp"

namespace rill {

#define RILL_STEADY_KINDS(STEADY)                                                \
    /* nothing known: the handler path */                                        \
    STEADY(NONE, CODE_NONE, NONE, "", LOOP)                                       \
    /* a line that changes nothing but pc (nothing, endif) */                    \
    STEADY(QUIET, CODE_NOTHING, QUIET, "", STEP)                                  \
    /* an else whose endif is known */                                           \
    STEADY(ELSE, CODE_ELSE, ELSE, "", STEP)                                       \
    /* an assignment from its record */                                          \
    STEADY(ASSIGN, CODE_ASSIGN, ASSIGN, "", STEP)                                 \
    /* an operation of the settled shape: a remainder, two operators */        \
    /* (run_settled_operation) */                                               \
    STEADY(SETTLED_OPERATION, CODE_ASSIGN, ASSIGN, "settled_operation", STEP)     \
    /* a copy or an operator on numbers (run_settled_plan) */                    \
    STEADY(SETTLED_ASSIGN, CODE_ASSIGN, ASSIGN, "settled_assign", STEP)           \
    /* a single-operand copy of a known variable into another */                \
    STEADY(COPY, CODE_ASSIGN, ASSIGN, "copy", STEP)                               \
    /* a single-operand store into an element found by number */                \
    STEADY(ELEMENT_STORE, CODE_ASSIGN, ASSIGN, "element_store", STEP)             \
    /* next by its two plans */                                                  \
    STEADY(NEXT, CODE_NEXT, NEXT, "", STEP)                                       \
    /* next as the counted step (fast/counted_step.hpp) */                       \
    STEADY(COUNTED_NEXT, CODE_NEXT, NEXT, "counted_next", STEP)                   \
    /* next as the counted step, then its loop's passes of a one-line body */   \
    /* and next as one step each (fast/counted_loop.hpp) */                     \
    STEADY(COUNTED_LOOP, CODE_NEXT, NEXT, "counted_loop", LABEL)                  \
    /* a block if by run_if */                                                   \
    STEADY(IF, CODE_IF, IF, "", STEP)                                             \
    /* a block if by its settled condition (fast/block_if.hpp) */                \
    STEADY(SETTLED_IF, CODE_IF, IF, "settled_if", STEP)                           \
    /* a block if comparing an element found by number (element_if_step) */     \
    STEADY(ELEMENT_IF, CODE_IF, IF, "element_if", STEP)                           \
    /* a call by run_call */                                                     \
    STEADY(CALL, CODE_CALL, CALL, "", STEP)                                       \
    /* a call bound as a whole, by run_call's bound steps */                     \
    STEADY(BOUND_CALL, CODE_CALL, CALL, "bound_call", STEP)                       \
    /* a settled call on numbers, by enter_settled_call */                       \
    STEADY(SETTLED_CALL, CODE_CALL, CALL, "settled_call", STEP)                   \
    /* _@ by run_end_sub */                                                      \
    STEADY(END_SUB, CODE_END_SUB, END_SUB, "", STEP)                              \
    /* _@ of a frame of numbers in known entries, by end_number_frame */         \
    STEADY(NUMBER_END_SUB, CODE_END_SUB, END_SUB, "number_end_sub", STEP)         \
    STEADY(GOTO, CODE_GOTO, GOTO, "", STEP)                                       \
    /* a goto whose label holds a line's number */                              \
    STEADY(SETTLED_GOTO, CODE_GOTO, GOTO, "settled_goto", STEP)                   \
    /* the handler of its statement's row (the built-ins) */                     \
    STEADY(HANDLER, CODE_NONE, HANDLER, "", LOOP)                                 \
    /* a one-line if: its condition, then the chosen part */                    \
    STEADY(ONE_LINE_IF, CODE_NONE, ONE_LINE_IF, "", LOOP)                         \
    /* a one-line if by its settled condition (one_line_if_settled) */          \
    STEADY(SETTLED_ONE_LINE_IF, CODE_NONE, ONE_LINE_IF, "settled_one_line_if", LOOP) \
    /* a specialization deoptimized: its twin runs until the backoff ends */    \
    STEADY(BACKOFF, CODE_NONE, BACKOFF, "", LOOP)

enum SteadyKind : uint8_t {
#define RILL_STEADY_ENUM(NAME, code, twin, stats, form) STEADY_##NAME,
    RILL_STEADY_KINDS(RILL_STEADY_ENUM)
#undef RILL_STEADY_ENUM
        STEADY_KIND_COUNT
};

// The code each steady kind runs.
inline constexpr unsigned CODE_OF_STEADY[] = {
#define RILL_STEADY_CODE(NAME, code, twin, stats, form) code,
    RILL_STEADY_KINDS(RILL_STEADY_CODE)
#undef RILL_STEADY_CODE
};

// The generic twin of each kind (a generic kind's is itself).
inline constexpr uint8_t TWIN_OF_STEADY[] = {
#define RILL_STEADY_TWIN(NAME, code, twin, stats, form) STEADY_##twin,
    RILL_STEADY_KINDS(RILL_STEADY_TWIN)
#undef RILL_STEADY_TWIN
};

// The name the statistics give each specialization ("" for a generic kind).
inline constexpr const char* STATS_NAME_OF_STEADY[] = {
#define RILL_STEADY_STATS(NAME, code, twin, stats, form) stats,
    RILL_STEADY_KINDS(RILL_STEADY_STATS)
#undef RILL_STEADY_STATS
};

constexpr bool is_specialization(uint8_t kind) { return TWIN_OF_STEADY[kind] != kind; }

// The one policy on a miss. A specialization starts with MISS_BUDGET
// misses to spend; each miss runs the twin and spends one. When none is
// left it is deoptimized: the line runs its twin alone (STEADY_BACKOFF) for
// a backoff of passes, then specializes again, its shape checked afresh,
// with a new budget. Each deoptimization of a line doubles its next
// backoff, from FIRST_BACKOFF up to LAST_BACKOFF passes. Hits cost nothing.
inline constexpr uint16_t MISS_BUDGET = 32;
inline constexpr uint16_t FIRST_BACKOFF = 64;
inline constexpr uint16_t LAST_BACKOFF = 4096;

}  // namespace rill
