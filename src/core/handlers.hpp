// The statement handler convention: one function per keyword, one call
// shape for all. A handler gets the interpreter and the line half being run
// (the working copy of the line, the half's flag byte and jump-cache slot,
// both addressed at the advanced counter).
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/constants.hpp"
#include "core/line_table.hpp"
#include "core/statements.hpp"

namespace rill {

struct Interpreter;

struct LineHalf {
    const StatementRow* row;  // the statement being tried or run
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
    if (h.fast != nullptr) *h.fast = way;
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
    LineAux* a = h.aux->get();
    return (a != nullptr && a->owner == owner && a->ready) ? a : nullptr;
}

// The keyword test of a handler, by its row: skipped once the handler has
// accepted the line (FLAG_CHECKED); otherwise the line must begin with the
// keyword and its space, be exactly the keyword, or begin with its bytes.
inline bool keyword_at(const StatementRow& row, const char* line) {
    switch (row.form) {
        case KeywordForm::WORD:
            return std::strncmp(line, row.keyword, row.length) == 0 && line[row.length] == ' ';
        case KeywordForm::EXACT: return std::strcmp(line, row.keyword) == 0;
        case KeywordForm::BYTES: return std::strncmp(line, row.keyword, row.length) == 0;
        case KeywordForm::HANDLER: return true;
    }
    return false;
}
inline bool recognised(const LineHalf& h) {
    return (*h.flags & FLAG_CHECKED) || keyword_at(*h.row, h.line);
}
// The handler's keyword ("print"), its length, and the text after the
// keyword and its space.
inline const char* keyword(const LineHalf& h) { return h.row->keyword; }
inline size_t keyword_length(const LineHalf& h) { return h.row->length; }
inline char* after_keyword(const LineHalf& h) { return h.line + h.row->length + 1; }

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

}  // namespace rill
