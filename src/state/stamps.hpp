// The staleness signals, listed once, and the one guard of derived data.
// What a line, a plan or the interpreter derives from the program and the
// variables (a record, a plan, an entry found, an entry found missing, a
// counted step) is guarded by a Stamp of the signal it depends on: the
// counter it read and the count it read there. The datum holds while
// holds() is true; otherwise it is derived again (or its twin runs).
//
// | signal | counter | moves when | guards |
// |---|---|---|---|
// | stores | VariableEntry::version | a store into the entry (a postfix cache entry is an entry of the table) | a plan decoded from the postfix cache (Plan::expr_stores), and the counted step of two plans (NextRecord) |
// | creations | VariableTable::creations() | an entry is created | a name found missing (PlanOperand::missing, Plan::expr_missing) |
// | generation | VariableTable::generation() | the table is cleared | an entry kept across resets (the interpreter's @this) |
//
// Three more guards are values, not counters, and are compared where they
// are used: the plan a record was shaped for against the plan its text
// runs (a plan looked up again is a new one), a bound call's head value
// (the subroutine's head line; the settled call checks it by a stores
// stamp of the head variable, taken again by the bound steps when the
// value holds), and a line's text, which does not change
// until the program is loaded again or reset, which drops every record.
#pragma once
#include <cstdint>

#include "values/variable_table.hpp"

namespace rill {

template <class Count>
struct Stamp {
    // A stamp never taken holds nothing: it reads a count it never saw.
    static inline const Count NEVER = 1;
    const Count* counter = &NEVER;
    Count seen = 0;

    [[gnu::always_inline]] bool holds() const { return *counter == seen; }
};

using StoresStamp = Stamp<uint32_t>;
using CreationsStamp = Stamp<uint64_t>;
using GenerationStamp = Stamp<uint64_t>;

inline StoresStamp stores_stamp(const VariableEntry& e) { return {&e.version, e.version}; }
inline CreationsStamp creations_stamp(const VariableTable& t) { return {&t.creations(), t.creations()}; }
inline GenerationStamp generation_stamp(const VariableTable& t) { return {&t.generation(), t.generation()}; }

}  // namespace rill
