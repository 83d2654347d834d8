// The steady kinds' choice and the one miss policy's deoptimization, made
// from the table of kinds (fast/steady_kinds.hpp) and the structs of
// their steps (fast/steady.hpp).
#include "fast/steady.hpp"

namespace rill {

uint8_t generic_kind(unsigned code, LineRecord* record, int32_t jump, SteadyShortcut& known) {
    return generic_kind_inline(code, record, jump, known);
}

// Of the specializations of the generic kind, the last that takes the
// line: the rows of a code stand from the most general shape to the most
// particular.
#define RILL_STEADY_TAKES_STEP(NAME)                                               \
    if (TWIN_OF_STEADY[STEADY_##NAME] == generic && STEADY_##NAME != generic &&     \
        steady::NAME::takes(choice, known.get<steady::NAME::Record>()))             \
        kind = STEADY_##NAME;
#define RILL_STEADY_TAKES_LABEL(NAME) RILL_STEADY_TAKES_STEP(NAME)
#define RILL_STEADY_TAKES_LOOP(NAME)
#define RILL_STEADY_TAKES(NAME, code, twin, stats, form) RILL_STEADY_TAKES_##form(NAME)

void remember_one_line_if(LineEntry& entry, OneLineIfRecord& r) {
    const Plan* p = r.condition.plan;
    r.settled_form = p != nullptr && r.condition.mode == PLAN_FULL_REGISTER ? settled_form(*p) : SettledForm::NONE;
    r.settled = r.settled_form != SettledForm::NONE ? p : nullptr;
    entry.steady = r.settled != nullptr ? STEADY_SETTLED_ONE_LINE_IF : STEADY_ONE_LINE_IF;
    entry.shortcut.one_line_if = &r;
    entry.budget = MISS_BUDGET;
}

void remember_steady(const LineEntry* entries, int32_t count, LineEntry& entry, LineEntry& cache,
                     unsigned code) {
    // A one-line if taking its kind again after a backoff.
    if (code == CODE_NONE && cache.records[2])
        if (auto* r = std::get_if<OneLineIfRecord>(cache.records[2].get())) return remember_one_line_if(entry, *r);
    SteadyShortcut known;
    uint8_t generic = generic_kind(code, cache.records[0].get(), cache.then_jump, known);
    uint8_t kind = generic;
    if (generic != STEADY_NONE) {
        SteadyChoice choice{entries, count, entry, cache};
        RILL_STEADY_KINDS(RILL_STEADY_TAKES)
    }
    entry.steady = kind;
    entry.shortcut = known;
    entry.budget = MISS_BUDGET;
}

#define RILL_STEADY_PART_STEP(NAME) \
    case STEADY_##NAME: return steady::NAME::run(in, s, known.get<steady::NAME::Record>());
#define RILL_STEADY_PART_LABEL(NAME)
#define RILL_STEADY_PART_LOOP(NAME)
#define RILL_STEADY_PART(NAME, code, twin, stats, form) RILL_STEADY_PART_##form(NAME)

Step run_generic(uint8_t kind, Interpreter& in, SteadyHalf& s, SteadyShortcut known) {
    switch (kind) {
        RILL_STEADY_KINDS(RILL_STEADY_PART)
        default: break;
    }
    return Step::CHECKED;
}

int32_t quiet_successor(const LineEntry* entries, int32_t count, int32_t position) {
    int32_t next = position + 1;
    for (int hops = 0; hops < 64 && next + 1 < count; hops++) {
        if (static_cast<unsigned char>(entries[next].text[0]) == 0xFF) break;
        const LineEntry& cache = *LineTable::caches_of(&entries[next]);
        if ((cache.dispatch & (NOT_EVAL | NOT_ONE_LINE_IF)) != (NOT_EVAL | NOT_ONE_LINE_IF)) break;
        unsigned code = cache.dispatch & 0xFF;
        if (code == CODE_NOTHING || code == CODE_ENDIF) {
            next++;
        } else if (code == CODE_ELSE && cache.then_jump > next && cache.then_jump + 1 < count) {
            next = cache.then_jump + 1;
        } else {
            break;
        }
    }
    return next;
}

}  // namespace rill
