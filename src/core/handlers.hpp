// The statement handler convention: one function per keyword, one call
// shape for all. A handler gets the interpreter and the line half being run
// (the working copy of the line, the half's flag byte and jump-cache slot,
// both addressed at the advanced counter).
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/constants.hpp"
#include "core/line_table.hpp"

namespace rill {

struct Interpreter;

struct LineHalf {
    char* line;      // the run loop's working copy; the handler may edit it
    uint8_t* flags;  // then_flags or else_flags at pc
    int32_t* jump;   // then_jump or else_jump at pc
    std::unique_ptr<LineAux>* aux;  // what the handler derived from the line
    int argument = 0;  // arguments evaluated so far by the handler
    LineAux* arguments = nullptr;  // the argument data, once looked up
    // Where the handler may record that the run loop can take the line's
    // short way from now on; nullptr when the line may not (an eval line,
    // a one-line if, a trace).
    uint8_t* fast = nullptr;
};

// The short ways of the run loop: lines whose handler derived everything it
// needs run without their working copy (made only for an error report).
enum FastWay : uint8_t {
    FAST_NONE = 0,
    FAST_ASSIGN,  // an assignment run from its plan
    FAST_NEXT,    // next with its texts and plans
    FAST_IF,      // a block if with its condition's plan
    FAST_GOTO,    // goto with its target's entry
    FAST_ELSE,    // else with its partner known
    FAST_SKIP,    // nothing to do: a label, endif, an unrecognised line
    FAST_CALL,    // a call with its head, argument texts and parameters
    FAST_END_SUB, // the end of a subroutine
};

inline void allow_fast(LineHalf& h, FastWay way) {
    if (h.fast != nullptr && !REFERENCE_BUILD) *h.fast = way;
}

// The half's derived data for the statement of the given code, made on
// first use. Several recognisers may try a line on its first pass: data
// another one left is not taken for this one's.
inline LineAux& aux_of(LineHalf& h, uint8_t owner) {
    if (!*h.aux || (*h.aux)->owner != owner) {
        *h.aux = std::make_unique<LineAux>();
        (*h.aux)->owner = owner;
        h.arguments = nullptr;
    }
    return **h.aux;
}
// The data this statement derived before, or nullptr.
inline LineAux* known_aux(LineHalf& h, uint8_t owner) {
    if (REFERENCE_BUILD) return nullptr;
    LineAux* a = h.aux->get();
    return (a != nullptr && a->owner == owner && a->ready) ? a : nullptr;
}

// What a handler gives back.
enum HandlerResult : int {
    NOT_MINE = 0,    // the line is not this statement
    ACCEPTED = 1,    // recognised and executed
    STOP_RUN = -1,   // the end of the subroutine found no active call
    END_RUN = -2,    // the "end" statement
};

using StatementHandler = int (*)(Interpreter&, LineHalf&);

// The keyword test of a handler: skipped once the handler has accepted the
// line (FLAG_CHECKED); otherwise the line must begin with the keyword and
// its space (prefix) or be exactly the keyword.
inline bool starts_with(const char* line, const char* keyword) {
    return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}
inline bool recognised(const LineHalf& h, const char* keyword_and_space) {
    return (*h.flags & FLAG_CHECKED) || starts_with(h.line, keyword_and_space);
}
inline bool recognised_exact(const LineHalf& h, const char* keyword) {
    return (*h.flags & FLAG_CHECKED) || std::strcmp(h.line, keyword) == 0;
}

// One row of the recognition chain.
struct HandlerRow {
    uint8_t code;              // stored in the dispatch word; 0: none stored
    const char* keyword;       // what the handler recognises (for traces)
    StatementHandler handler;
};

// The recognition chain in its order, ending with the assignment, the
// subroutine head and the call.
extern const HandlerRow HANDLER_ROWS[];
extern const int HANDLER_ROW_COUNT;

// --- handlers by family (each family in its own file)

// console.cpp
int handle_input(Interpreter&, LineHalf&);
int handle_output(Interpreter&, LineHalf&);
int handle_print(Interpreter&, LineHalf&);
int handle_clr(Interpreter&, LineHalf&);
int handle_location(Interpreter&, LineHalf&);
int handle_sleep(Interpreter&, LineHalf&);
int handle_shell(Interpreter&, LineHalf&);
// numeric.cpp
int handle_abs(Interpreter&, LineHalf&);
int handle_int(Interpreter&, LineHalf&);
int handle_hex(Interpreter&, LineHalf&);
int handle_xeh(Interpreter&, LineHalf&);
int handle_oct(Interpreter&, LineHalf&);
int handle_tco(Interpreter&, LineHalf&);
int handle_bin(Interpreter&, LineHalf&);
int handle_nib(Interpreter&, LineHalf&);
int handle_sqrt(Interpreter&, LineHalf&);
int handle_exp(Interpreter&, LineHalf&);
int handle_log10(Interpreter&, LineHalf&);
int handle_log(Interpreter&, LineHalf&);
int handle_sin(Interpreter&, LineHalf&);
int handle_cos(Interpreter&, LineHalf&);
int handle_tan(Interpreter&, LineHalf&);
int handle_asin(Interpreter&, LineHalf&);
int handle_acos(Interpreter&, LineHalf&);
int handle_atan(Interpreter&, LineHalf&);
// strings.cpp
int handle_len(Interpreter&, LineHalf&);
int handle_mid(Interpreter&, LineHalf&);
int handle_val(Interpreter&, LineHalf&);
int handle_str(Interpreter&, LineHalf&);
int handle_csv(Interpreter&, LineHalf&);
int handle_vsc(Interpreter&, LineHalf&);
int handle_chop(Interpreter&, LineHalf&);
int handle_trim(Interpreter&, LineHalf&);
int handle_ltrim(Interpreter&, LineHalf&);
int handle_rtrim(Interpreter&, LineHalf&);
int handle_lcase(Interpreter&, LineHalf&);
int handle_ucase(Interpreter&, LineHalf&);
int handle_left(Interpreter&, LineHalf&);
int handle_right(Interpreter&, LineHalf&);
int handle_instr(Interpreter&, LineHalf&);
// pattern.cpp
int handle_replace(Interpreter&, LineHalf&);
int handle_match(Interpreter&, LineHalf&);
// files.cpp
int handle_fread(Interpreter&, LineHalf&);
int handle_fwrite(Interpreter&, LineHalf&);
// width.cpp
int handle_jis(Interpreter&, LineHalf&);
int handle_asc(Interpreter&, LineHalf&);
int handle_format(Interpreter&, LineHalf&);
// control: blocks.cpp, goto.cpp, loops.cpp, subroutines.cpp, calls.cpp
int handle_if(Interpreter&, LineHalf&);
int handle_else(Interpreter&, LineHalf&);
int handle_endif(Interpreter&, LineHalf&);
int handle_goto(Interpreter&, LineHalf&);
int handle_for(Interpreter&, LineHalf&);
int handle_next(Interpreter&, LineHalf&);
int handle_head(Interpreter&, LineHalf&);
int handle_return(Interpreter&, LineHalf&);
int handle_end_sub(Interpreter&, LineHalf&);
int handle_call(Interpreter&, LineHalf&);
// The searches of the control statements, from a given position (the
// checker asks them too). 0 when there is no partner.
// An "if " line without " then " opens a block.
bool opens_block(char* text);
// Forward from a position: at depth 0 an "endif" (and, when with_else, an
// "else"); nested blocks counted.
int32_t find_partner(Interpreter&, int32_t from, bool with_else);
// Forward from a position: the "_@" that ends the block (nested heads
// counted).
int32_t find_block_end(Interpreter&, int32_t from);
// Backward from a position: the nearest line that begins with "for ", the
// variable's name and a space or an equals sign.
int32_t find_for_line(const Interpreter&, int32_t from, const char* var);
// The cached paths the run loop's short ways call directly.
void next_again(Interpreter&, LineAux&);
int if_again(Interpreter&, LineHalf&, LineAux&);
// run_loop.cpp / loader.cpp
int handle_load(Interpreter&, LineHalf&);
int handle_end(Interpreter&, LineHalf&);
int handle_assignment(Interpreter&, LineHalf&);

}  // namespace rill
