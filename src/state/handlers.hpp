// The statement handler convention: one function per keyword, one call
// shape for all. A handler gets the interpreter and the line half being run
// (its row, the working copy of the line, the half's flag byte, jump-cache
// slot and record, addressed at the advanced counter). A handler builds the
// half's record on the line's first pass and runs it; later passes run the
// record.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/constants.hpp"
#include "state/line_table.hpp"
#include "state/statements.hpp"

namespace rill {

struct Interpreter;

struct LineHalf {
    const StatementRow* row;  // the statement being tried or run
    char* line;      // the run loop's working copy; the handler may edit it
    uint8_t* flags;  // then_flags or else_flags at pc
    int32_t* jump;   // then_jump or else_jump at pc
    std::unique_ptr<LineRecord>* record;  // the half's record slot
    // True when the stored dispatch code chose the handler (a line seen
    // before); false on the recognition chain.
    bool cached = false;
    int argument = 0;  // arguments evaluated so far by the handler
    ArgumentsRecord* arguments = nullptr;  // a built-in's record, once found
};

// The half's record of type T, made (empty) when the half holds none or
// another statement's: several handlers may try a line on its first pass.
template <typename T>
[[gnu::noinline]] T& make_record(LineHalf& h) {
    if (!*h.record) *h.record = std::make_unique<LineRecord>();
    return h.record->get()->emplace<T>();
}
template <typename T>
inline T& record_of(LineHalf& h) {
    if (LineRecord* r = h.record->get())
        if (T* known = std::get_if<T>(r)) return *known;
    return make_record<T>(h);
}
// The half's record of type T, or nullptr.
template <typename T>
T* known_record(const LineHalf& h) {
    return *h.record ? std::get_if<T>(h.record->get()) : nullptr;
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
// The jump of a block statement to its partner: the one in the half's
// jump cache, or the one find gives from pc, then kept there (and the flag
// bit set); pc goes to the partner plus past. A partner not found raises
// the error and gives NOT_MINE.
int go_to_partner(Interpreter& in, LineHalf& h, int32_t (*find)(Interpreter&, int32_t), int32_t past,
                  const char* error);
// Backward from a position: the nearest line that begins with "for ", the
// variable's name and a space or an equals sign.
int32_t find_for_line(const Interpreter&, int32_t from, const char* var);
// The runs of the records the run loop's steady path takes directly (the
// handlers build the record on a line's first pass, then run it the same
// way). They give what the handler gives.
int run_next(Interpreter& in, LineHalf& h, NextRecord& r);
// The step of next alone (an accepted next: its flag is set): the
// increment, the test, and the jump back while the test holds.
void next_step(Interpreter& in, NextRecord& r);
int run_if(Interpreter& in, LineHalf& h, IfRecord& r);
int run_goto(Interpreter& in, LineHalf& h, GotoRecord& r);
int run_call(Interpreter& in, LineHalf& h, CallRecord& r);
// A settled call whose every step is a number's, made at once: false,
// having changed nothing, when a check fails (run_call then makes it).
bool enter_settled_call(Interpreter& in, CallRecord& r);
// The end of a subroutine; flags: the line's flag byte.
int run_end_sub(Interpreter& in, uint8_t& flags, EndSubRecord& r);
// The end of a call whose frame holds numbers of known entries
// (CallFrame::NUMBERS), at once: false, having changed nothing, when the
// top frame is none of them or "this" holds no number (run_end_sub then
// ends it).
bool end_number_frame(Interpreter& in, EndSubRecord& r);
int run_assignment(Interpreter& in, LineHalf& h, AssignmentRecord& r);

}  // namespace rill
