// The statistics of a run (RILL_STATS=1 or --stats): per specialization,
// the passes that took it, its misses, deoptimizations and
// re-specializations; per statement kind, the lines that ran more than
// once and never took a specialization. Counted only by the watched run loop, which runs
// whenever statistics are asked for, so a run without them counts nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fast/steady_kinds.hpp"

namespace rill {

struct Interpreter;

struct SpecializationCounts {
    uint64_t taken = 0;
    uint64_t missed = 0;
    uint64_t deopted = 0;
    uint64_t respecialized = 0;
};

struct RunStats {
    SpecializationCounts by_kind[STEADY_KIND_COUNT];
    // Per line position of the program that runs: LINE_RAN once it ran,
    // LINE_AGAIN once it ran again (a line that runs once has no later
    // pass to specialize), LINE_SPECIALIZED once a specialization was taken
    // on it.
    static constexpr uint8_t LINE_RAN = 1;
    static constexpr uint8_t LINE_AGAIN = 2;
    static constexpr uint8_t LINE_SPECIALIZED = 4;
    std::vector<uint8_t> lines;
    // The lines that never left the generic path, by statement kind name,
    // from the programs replaced so far (a load) and, at the end, the
    // program that ran last: how many, and the first few places.
    struct Generic {
        std::string kind;
        uint64_t count = 0;
        std::string places;
    };
    std::vector<Generic> generic;

    void mark(int32_t position, uint8_t bit) {
        size_t k = static_cast<size_t>(position);
        if (k >= lines.size()) lines.resize(k + 1 + k / 2, 0);
        lines[k] |= bit;
    }
    void mark_run(int32_t position) {
        size_t k = static_cast<size_t>(position);
        if (k >= lines.size()) lines.resize(k + 1 + k / 2, 0);
        lines[k] |= (lines[k] & LINE_RAN) != 0 ? LINE_AGAIN : LINE_RAN;
    }
};

// Folds the per-line marks of the program in the line table into the
// generic lines by kind and forgets them (before the table is cleared).
void fold_line_stats(Interpreter& in);

// Writes the statistics to standard error.
void write_stats(Interpreter& in);

// Both do nothing in a run without statistics (in.stats null); their
// callers test that first, so that such a run never enters them and their
// code lies with the other code only some runs execute.

}  // namespace rill
