// The statement table: every statement of the language written once, in
// the run loop's recognition order, with its dispatch code, its keyword,
// how the keyword is recognised and its handler. The dispatch codes, the
// handler declarations, the recognition rows and the handlers by code are
// all made from this one list; a new statement is one line here and one
// handler.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace rill {

struct Interpreter;
struct LineHalf;
struct AssignmentRecord;
struct IfRecord;
struct NextRecord;
struct GotoRecord;
struct EndSubRecord;
struct CallRecord;
// The record of a statement that keeps none of its own.
struct NoRecord;

// How a row's keyword is recognised at the start of a line.
enum class KeywordForm : uint8_t {
    WORD,    // the keyword and a space ("print x")
    EXACT,   // the keyword alone ("else")
    BYTES,   // the line begins with the keyword's bytes ("_@", "@head")
    HANDLER, // the handler tests the line itself (assignment, call)
};

// STATEMENT(NAME, code, keyword, form, handler, record). Codes are the
// values stored in a line's dispatch word; load and end store none. The
// record is what the statement's half derives on its first pass and runs
// from then on (line_record.hpp); NoRecord: the statement keeps none of its
// own (the built-ins keep their argument forms, an ArgumentsRecord, through
// the support they share).
#define RILL_STATEMENTS(STATEMENT)                                 \
    STATEMENT(FOR, 16, "for", WORD, handle_for, NoRecord)                     \
    STATEMENT(NEXT, 17, "next", WORD, handle_next, NextRecord)                \
    STATEMENT(GOTO, 18, "goto", WORD, handle_goto, GotoRecord)                \
    STATEMENT(RETURN, 20, "return", EXACT, handle_return, NoRecord)           \
    STATEMENT(IF, 41, "if", WORD, handle_if, IfRecord)                        \
    STATEMENT(ELSE, 42, "else", EXACT, handle_else, NoRecord)                 \
    STATEMENT(ENDIF, 43, "endif", EXACT, handle_endif, NoRecord)              \
    STATEMENT(INPUT, 21, "input", WORD, handle_input, NoRecord)               \
    STATEMENT(OUTPUT, 22, "output", WORD, handle_output, NoRecord)            \
    STATEMENT(PRINT, 23, "print", WORD, handle_print, NoRecord)               \
    STATEMENT(CLR, 24, "clr", EXACT, handle_clr, NoRecord)                    \
    STATEMENT(LOCATION, 25, "location", WORD, handle_location, NoRecord)      \
    STATEMENT(SLEEP, 26, "sleep", WORD, handle_sleep, NoRecord)               \
    STATEMENT(ABS, 27, "abs", WORD, handle_abs, NoRecord)                     \
    STATEMENT(INT, 28, "int", WORD, handle_int, NoRecord)                     \
    STATEMENT(SHELL, 29, "shell", WORD, handle_shell, NoRecord)               \
    STATEMENT(LEN, 30, "len", WORD, handle_len, NoRecord)                     \
    STATEMENT(MID, 31, "mid", WORD, handle_mid, NoRecord)                     \
    STATEMENT(VAL, 32, "val", WORD, handle_val, NoRecord)                     \
    STATEMENT(STR, 33, "str", WORD, handle_str, NoRecord)                     \
    STATEMENT(CSV, 34, "csv", WORD, handle_csv, NoRecord)                     \
    STATEMENT(VSC, 38, "vsc", WORD, handle_vsc, NoRecord)                     \
    STATEMENT(CHOP, 35, "chop", WORD, handle_chop, NoRecord)                  \
    STATEMENT(TRIM, 44, "trim", WORD, handle_trim, NoRecord)                  \
    STATEMENT(LTRIM, 45, "ltrim", WORD, handle_ltrim, NoRecord)               \
    STATEMENT(RTRIM, 46, "rtrim", WORD, handle_rtrim, NoRecord)               \
    STATEMENT(REPLACE, 36, "replace", WORD, handle_replace, NoRecord)         \
    STATEMENT(MATCH, 37, "match", WORD, handle_match, NoRecord)               \
    STATEMENT(LCASE, 47, "lcase", WORD, handle_lcase, NoRecord)               \
    STATEMENT(UCASE, 48, "ucase", WORD, handle_ucase, NoRecord)               \
    STATEMENT(LEFT, 49, "left", WORD, handle_left, NoRecord)                  \
    STATEMENT(RIGHT, 50, "right", WORD, handle_right, NoRecord)               \
    STATEMENT(JIS, 51, "jis", WORD, handle_jis, NoRecord)                     \
    STATEMENT(ASC, 52, "asc", WORD, handle_asc, NoRecord)                     \
    STATEMENT(INSTR, 53, "instr", WORD, handle_instr, NoRecord)               \
    STATEMENT(FREAD, 39, "fread", WORD, handle_fread, NoRecord)               \
    STATEMENT(FWRITE, 40, "fwrite", WORD, handle_fwrite, NoRecord)            \
    STATEMENT(FORMAT, 56, "format", WORD, handle_format, NoRecord)            \
    STATEMENT(HEX, 57, "hex", WORD, handle_hex, NoRecord)                     \
    STATEMENT(XEH, 58, "xeh", WORD, handle_xeh, NoRecord)                     \
    STATEMENT(OCT, 59, "oct", WORD, handle_oct, NoRecord)                     \
    STATEMENT(TCO, 60, "tco", WORD, handle_tco, NoRecord)                     \
    STATEMENT(BIN, 61, "bin", WORD, handle_bin, NoRecord)                     \
    STATEMENT(NIB, 62, "nib", WORD, handle_nib, NoRecord)                     \
    STATEMENT(SQRT, 161, "sqrt", WORD, handle_sqrt, NoRecord)                 \
    STATEMENT(EXP, 162, "exp", WORD, handle_exp, NoRecord)                    \
    STATEMENT(LOG10, 163, "log10", WORD, handle_log10, NoRecord)              \
    STATEMENT(LOG, 164, "log", WORD, handle_log, NoRecord)                    \
    STATEMENT(SIN, 165, "sin", WORD, handle_sin, NoRecord)                    \
    STATEMENT(COS, 166, "cos", WORD, handle_cos, NoRecord)                    \
    STATEMENT(TAN, 167, "tan", WORD, handle_tan, NoRecord)                    \
    STATEMENT(ASIN, 168, "asin", WORD, handle_asin, NoRecord)                 \
    STATEMENT(ACOS, 169, "acos", WORD, handle_acos, NoRecord)                 \
    STATEMENT(ATAN, 170, "atan", WORD, handle_atan, NoRecord)                 \
    STATEMENT(END_SUB, 55, "_@", BYTES, handle_end_sub, EndSubRecord)         \
    STATEMENT(LOAD, 0, "load", WORD, handle_load, NoRecord)                   \
    STATEMENT(END, 0, "end", EXACT, handle_end, NoRecord)                     \
    STATEMENT(ASSIGN, 254, "", HANDLER, handle_assignment, AssignmentRecord)  \
    STATEMENT(HEAD, 54, "@", BYTES, handle_head, NoRecord)                    \
    STATEMENT(CALL, 19, "", HANDLER, handle_call, CallRecord)

// Dispatch codes stored in the code bytes of the dispatch word: 0 for a
// line not recognised yet, 1 for a line with nothing to do, then one per
// statement.
enum DispatchCode : uint8_t {
    CODE_NONE = 0,
    CODE_NOTHING = 1,
#define RILL_STATEMENT_CODE(NAME, code, keyword, form, handler, record) CODE_##NAME = code,
    RILL_STATEMENTS(RILL_STATEMENT_CODE)
#undef RILL_STATEMENT_CODE
};

// What a handler gives back.
enum HandlerResult : int {
    NOT_MINE = 0,    // the line is not this statement
    ACCEPTED = 1,    // recognised and executed
    STOP_RUN = -1,   // the end of the subroutine found no active call
    END_RUN = -2,    // the "end" statement
};

using StatementHandler = int (*)(Interpreter&, LineHalf&);

#define RILL_STATEMENT_DECLARATION(NAME, code, keyword, form, handler, record) \
    int handler(Interpreter&, LineHalf&);
RILL_STATEMENTS(RILL_STATEMENT_DECLARATION)
#undef RILL_STATEMENT_DECLARATION

// Each statement by name, with its code and its record type:
// statement::NEXT::Record is NextRecord.
namespace statement {
#define RILL_STATEMENT_TRAITS(NAME, code, keyword, form, handler, record) \
    struct NAME {                                                     \
        static constexpr DispatchCode CODE = CODE_##NAME;             \
        using Record = record;                                        \
    };
RILL_STATEMENTS(RILL_STATEMENT_TRAITS)
#undef RILL_STATEMENT_TRAITS
}  // namespace statement

// One row of the recognition chain.
struct StatementRow {
    uint8_t code;             // stored in the dispatch word; CODE_NONE: none stored
    const char* keyword;      // the keyword without its space ("" for none)
    uint8_t length;           // the keyword's length
    KeywordForm form;
    StatementHandler handler;
};

// The recognition chain in its order, ending with the assignment, the
// subroutine head and the call.
inline constexpr StatementRow STATEMENT_ROWS[] = {
#define RILL_STATEMENT_ROW(NAME, code, keyword, form, handler, record) \
    {CODE_##NAME, keyword, sizeof(keyword) - 1, KeywordForm::form, handler},
    RILL_STATEMENTS(RILL_STATEMENT_ROW)
#undef RILL_STATEMENT_ROW
};
inline constexpr int STATEMENT_COUNT = static_cast<int>(sizeof STATEMENT_ROWS / sizeof STATEMENT_ROWS[0]);

// The position in STATEMENT_ROWS of each dispatch code's row (-1: none).
inline constexpr auto ROW_OF_CODE = [] {
    struct Table {
        int8_t at[256];
    } t{};
    for (int c = 0; c < 256; c++) t.at[c] = -1;
    for (int i = 0; i < STATEMENT_COUNT; i++)
        if (STATEMENT_ROWS[i].code != CODE_NONE) t.at[STATEMENT_ROWS[i].code] = static_cast<int8_t>(i);
    return t;
}();

// The row of a dispatch code, or nullptr for a code no statement stores.
inline const StatementRow* row_of_code(unsigned code) {
    if (code >= 256) return nullptr;
    int i = ROW_OF_CODE.at[code];
    return i < 0 ? nullptr : &STATEMENT_ROWS[i];
}

// The words of the language, each once: the keywords of the statement
// table that are words, then the words read inside statements and lines
// ("then", "to", "step") and those the run loop and the loader take before
// the table ("eval", "import"). Editors and completion take them from here.
struct KeywordList {
    const std::string_view* words;
    size_t count;
    const std::string_view* begin() const { return words; }
    const std::string_view* end() const { return words + count; }
};
KeywordList language_keywords();

}  // namespace rill
