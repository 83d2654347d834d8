/*
 * Turns the per-line marks gathered during a run into totals per statement kind, and writes them
 * with the specialization counts as one message. Folding looks up each line's cache and place by
 * its position, so the marks must still match in.lines when it runs. Writing folds first, so marks
 * left over are counted too. Both do nothing when in.stats is null.
 */
#include "fast/stats.hpp"

#include <cinttypes>
#include <cstdio>

#include "core/diagnostics.hpp"
#include "state/interpreter.hpp"

namespace rill {

namespace {

// The lines listed by place for each kind; the count covers them all.
constexpr uint64_t PLACES_SHOWN = 8;

// The statement kind a line ran as, by the code of its whole line or
// then-part; "one-line if" for one whose record is a one-line if's.
const char* kind_of_line(const LineEntry& cache) {
    if (cache.records[2] && std::holds_alternative<OneLineIfRecord>(*cache.records[2]))
        return "one-line if";
    unsigned code = cache.dispatch & 0xFF;
    // (Lines that do nothing but lead on have no fast form to take.)
    if (code == CODE_NONE || code == CODE_NOTHING || code == CODE_ENDIF || code == CODE_ELSE) return nullptr;
    // The assignment and the call have an empty keyword in the table, so a lookup of 254 or 19
    // would give a blank name.
    if (code == CODE_ASSIGN) return "assignment";
    if (code == CODE_CALL) return "call";
    const StatementRow* row = row_of_code(code);
    return row != nullptr ? row->keyword : nullptr;
}

void append_count(std::string& s, uint64_t n) {
    // The largest uint64_t has 20 digits, which fit with the closing zero.
    char digits[24];
    int k = std::snprintf(digits, sizeof digits, "%" PRIu64, n);
    if (k > 0) s.append(digits, static_cast<size_t>(k));
}

}  // namespace

void fold_line_stats(Interpreter& in) {
    RunStats* stats = in.stats.get();
    if (stats == nullptr) return;
    int32_t count = in.lines.size();
    for (size_t k = 0; k < stats->lines.size(); k++) {
        int32_t position = static_cast<int32_t>(k);
        // The comparison is exact: a line lacking either mark, or with a further bit set, is
        // passed over. With 10 lines, position 9 is skipped too, and positions past the list never
        // reach caches_of.
        if (stats->lines[k] != (RunStats::LINE_RAN | RunStats::LINE_AGAIN) || position + 1 >= count) continue;
        const char* kind = kind_of_line(in.lines.caches_of(position));
        if (kind == nullptr) continue;
        RunStats::Generic* g = nullptr;
        for (RunStats::Generic& known : stats->generic)
            if (known.kind == kind) g = &known;
        if (g == nullptr) {
            g = &stats->generic.emplace_back();
            g->kind = kind;
        }
        // Tests the count before raising it: 0 to 7 add a place, while a ninth line is only
        // counted and makes write_stats end the list with " ...".
        if (g->count++ < PLACES_SHOWN) {
            SourcePlace at = in.lines.place(position);
            g->places.push_back(' ');
            g->places.append(in.lines.file_name(at.file));
            g->places.push_back(':');
            append_count(g->places, static_cast<uint64_t>(at.line));
        }
    }
    // The totals in generic are kept from fold to fold; clearing the marks stops the next fold
    // from counting these lines again.
    stats->lines.clear();
}

void write_stats(Interpreter& in) {
    RunStats* stats = in.stats.get();
    if (stats == nullptr) return;
    fold_line_stats(in);
    std::string s;
    for (unsigned kind = 0; kind < STEADY_KIND_COUNT; kind++) {
        if (!is_specialization(static_cast<uint8_t>(kind))) continue;
        const SpecializationCounts& c = stats->by_kind[kind];
        s.append("stats: ");
        s.append(STATS_NAME_OF_STEADY[kind]);
        s.append(" taken ");
        append_count(s, c.taken);
        s.append(" missed ");
        append_count(s, c.missed);
        s.append(" deopted ");
        append_count(s, c.deopted);
        s.append(" respecialized ");
        append_count(s, c.respecialized);
        s.push_back('\n');
    }
    for (const RunStats::Generic& g : stats->generic) {
        s.append("stats: generic ");
        s.append(g.kind);
        s.push_back(' ');
        append_count(s, g.count);
        s.append(g.count == 1 ? " line:" : " lines:");
        s.append(g.places);
        if (g.count > PLACES_SHOWN) s.append(" ...");
        s.push_back('\n');
    }
    write_message(in, s);
}

}  // namespace rill
