// What a line half derived on its first accepted pass, as one typed record:
// the statement's texts with their plans, the entries it names, its
// targets and argument forms. Built by the handler from the line's text,
// which does not change until the program is reloaded (which drops every
// record), and run through one path from then on.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "state/settled_form.hpp"
#include "state/stamps.hpp"
#include "state/plan.hpp"

namespace rill {

struct VariableEntry;

// The record of a statement that keeps none of its own.
struct NoRecord {};

// An assignment: its text with the spaces removed.
struct AssignmentRecord {
    Evaluation text;
    // The plan, when the line's steady shortcut was chosen, of a
    // single-operand copy of a variable into a variable whose entries both
    // exist (run by the run loop while the text runs that plan).
    const Plan* copied = nullptr;
    // The plan, when the line's steady shortcut was chosen, of an operation
    // of the settled shape that run_settled_plan does not take (a
    // remainder, two operators), and its form (fast/settled_operation.hpp).
    const Plan* settled = nullptr;
    SettledForm settled_form = SettledForm::NONE;
};

// A block if: "if=" and its condition, evaluated into the result register.
struct IfRecord {
    Evaluation condition;
    // The condition's plan last examined: the plan when it has the settled
    // shape (fast/settled_operation.hpp), and whether it is an element
    // operation (run_quick's).
    const Plan* examined = nullptr;
    const Plan* settled = nullptr;
    SettledForm settled_form = SettledForm::NONE;
    bool element_operation = false;
};

// A one-line if: its condition and both parts (a missing part is empty).
struct OneLineIfRecord {
    Evaluation condition;
    std::string then_part;
    std::string else_part;
    // The condition's plan, when the line's steady shortcut was chosen,
    // once seen to have the settled shape, and its form.
    const Plan* settled = nullptr;
    SettledForm settled_form = SettledForm::NONE;
};

// next: the increment "N=N+step" and the test "for=N<=limit" built from
// the next line and its for line.
struct NextRecord {
    Evaluation increment;
    Evaluation test;
    int32_t for_line = 0;
    VariableEntry* for_entry = nullptr;  // the variable "for", once it exists
    // The counted step both plans make when they are "N=N+step" and
    // "for=N<=limit" on numbers in known entries: the plans it was checked
    // against (a pair checked is not checked again) and, once it applies,
    // what they read and store. counter is set while it applies to the
    // plans the texts run; the two plans hold while the postfix cache
    // entries they were decoded from keep the versions they had.
    const Plan* step_increment = nullptr;
    const Plan* step_test = nullptr;
    VariableEntry* counter = nullptr;
    StoresStamp increment_stores;  // the two plans' own guards, as they were
    StoresStamp test_stores;
    // The step and the limit: the kind and number cell of a variable's
    // entry, or of a constant (the plan's own number, always a number).
    const int* step_kind = nullptr;
    const double* step_cell = nullptr;
    const int* limit_kind = nullptr;
    const double* limit_cell = nullptr;
    VariableEntry* test_target = nullptr;  // the entry of "for"
    Operator step_op = Operator::Add;
    Operator test_op = Operator::LessEqual;
    bool adds_and_tests = false;  // the operators are + and <=, as next builds them
};

// goto: the entry of its target's label variable, once found.
struct GotoRecord {
    VariableEntry* target = nullptr;
};

// The end of a subroutine: the entries of "this", once it exists, and of
// @this, once found.
struct EndSubRecord {
    VariableEntry* this_entry = nullptr;
    VariableEntry* at_this = nullptr;
};

// A call: the head and the argument texts, and the entries they name. A
// head or first argument holding an index ("f[i] x") makes the names
// depend on values: they are made again on every call.
struct CallRecord {
    std::vector<Evaluation> arguments;  // "\xFF" k "=" field, k < MAX_CALL_ARGUMENTS
    int fields = 0;                     // fields written (more than the arguments kept: too many)
    bool plain = true;                  // no index in the head or the first argument
    uint32_t head_length = 0;           // bytes of the head in the line
    std::string head;                   // plain: "@" and the head; otherwise the head as written
    std::string first_field;            // the first argument as written
    std::string hash_text;              // plain: what "#" receives (a string's text)
    char hash_padded[16] = {};          // the same zero-padded, when shorter than 16 bytes
    VariableEntry* hash_entry = nullptr;
    VariableEntry* head_entry = nullptr;    // plain: the subroutine's label variable
    VariableEntry* result_entry = nullptr;  // plain: the result variable
    VariableEntry* this_entry = nullptr;    // bound: @this, once a bound call has found it
    std::vector<VariableEntry*> argument_entries;  // the variables "\xFF", "\xFF\x01", ...
    // The parameter names of the head line at parameters_of (0: none read).
    int32_t parameters_of = 0;
    std::vector<std::string> parameters;
    std::vector<VariableEntry*> parameter_entries;
    // The call bound as a whole: once a plain call has found every entry it
    // names, a later call whose head variable still holds bound_head (0: not
    // bound; a head position is never 0) saves and binds through these
    // entries without a lookup. Parameter i receives its argument
    // variable's value, or 0 where source is nullptr (no argument).
    struct Binding {
        VariableEntry* parameter;
        VariableEntry* source;
    };
    std::vector<Binding> bindings;  // those with a source first
    uint64_t frame_bytes = 0;  // what a bound call adds to the call memory
    double bound_head = 0;
    // The head variable's stores since it was seen holding bound_head: while
    // none has been made it still holds it.
    StoresStamp head_stores;
    // Set when the call is bound: one argument, and "#" receives a text
    // shorter than VariableTable::PADDED, stored in hash_words bytes of its
    // entry's buffer (8 or 16).
    bool settled_call = false;
    uint32_t hash_words = 8;
    // The one argument's plan once seen to have the settled shape
    // (fast/settled_operation.hpp).
    const Plan* settled_argument = nullptr;
    SettledForm argument_form = SettledForm::NONE;
    // The call settled: bound and settled_call, its argument's plan settled
    // and storing into the argument variable, @this's entry known, at most
    // SETTLED_PARAMETERS parameters, and neither "#" nor @this among the
    // variables it saves (nor "#" read by its argument), so that
    // enter_settled_call may check everything before its first store. What
    // it reads, taken from the binding and the plan when the call settled:
    static constexpr size_t SETTLED_PARAMETERS = 6;
    bool settled = false;
    struct Settled {
        // The plan's operand and the constant added to it, when the plan
        // is "variable + constant" or "variable - constant" decoded from
        // the postfix cache (x - c is x + -c), or a single operand's copy
        // of a variable (x + -0 is x, whatever its sign); nullptr
        // otherwise. plan_stores is the plan's own guard (one that always
        // holds for a single operand's).
        const VariableEntry* operand = nullptr;
        double addend = 0;
        StoresStamp plan_stores;
        VariableEntry* argument = nullptr;  // the argument variable
        uint32_t count = 0;                 // the parameters
        int32_t saved = 0;                  // the frame's saved, CallFrame::NUMBERS set
        VariableEntry* parameters[SETTLED_PARAMETERS] = {};
    } fast;
};

// A built-in's argument forms: the split of its argument part, kept with
// the working copy the split leaves, and up to four argument texts in the
// order the handler evaluates them, each with its plan.
struct ArgumentsRecord {
    static constexpr int SLOTS = 4;
    std::array<Evaluation, SLOTS> slots;
    std::array<const char*, SLOTS> piece_of{};  // the piece each slot was built from
    std::vector<std::string> pieces;           // the kept split
    std::string working;                       // the working copy as the split leaves it
    int count = 0;                             // pieces kept (0: none)
    int split_max = 0;                         // the most pieces the kept split took
    VariableEntry* result_entry = nullptr;     // the handler's result variable
};

// The record of a line half: none yet, or one of the statements'.
using LineRecord = std::variant<std::monostate, AssignmentRecord, IfRecord, OneLineIfRecord,
                                NextRecord, GotoRecord, EndSubRecord, CallRecord,
                                ArgumentsRecord>;

}  // namespace rill
