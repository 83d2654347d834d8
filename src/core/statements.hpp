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

// How a row's keyword is recognised at the start of a line.
enum class KeywordForm : uint8_t {
    WORD,    // the keyword and a space ("print x")
    EXACT,   // the keyword alone ("else")
    BYTES,   // the line begins with the keyword's bytes ("_@", "@head")
    HANDLER, // the handler tests the line itself (assignment, call)
};

// STATEMENT(NAME, code, keyword, form, handler). Codes are the values
// stored in a line's dispatch word; load and end store none.
#define RILL_STATEMENTS(STATEMENT)                                 \
    STATEMENT(FOR, 16, "for", WORD, handle_for)                    \
    STATEMENT(NEXT, 17, "next", WORD, handle_next)                 \
    STATEMENT(GOTO, 18, "goto", WORD, handle_goto)                 \
    STATEMENT(RETURN, 20, "return", EXACT, handle_return)          \
    STATEMENT(IF, 41, "if", WORD, handle_if)                       \
    STATEMENT(ELSE, 42, "else", EXACT, handle_else)                \
    STATEMENT(ENDIF, 43, "endif", EXACT, handle_endif)             \
    STATEMENT(INPUT, 21, "input", WORD, handle_input)              \
    STATEMENT(OUTPUT, 22, "output", WORD, handle_output)           \
    STATEMENT(PRINT, 23, "print", WORD, handle_print)              \
    STATEMENT(CLR, 24, "clr", EXACT, handle_clr)                   \
    STATEMENT(LOCATION, 25, "location", WORD, handle_location)     \
    STATEMENT(SLEEP, 26, "sleep", WORD, handle_sleep)              \
    STATEMENT(ABS, 27, "abs", WORD, handle_abs)                    \
    STATEMENT(INT, 28, "int", WORD, handle_int)                    \
    STATEMENT(SHELL, 29, "shell", WORD, handle_shell)              \
    STATEMENT(LEN, 30, "len", WORD, handle_len)                    \
    STATEMENT(MID, 31, "mid", WORD, handle_mid)                    \
    STATEMENT(VAL, 32, "val", WORD, handle_val)                    \
    STATEMENT(STR, 33, "str", WORD, handle_str)                    \
    STATEMENT(CSV, 34, "csv", WORD, handle_csv)                    \
    STATEMENT(VSC, 38, "vsc", WORD, handle_vsc)                    \
    STATEMENT(CHOP, 35, "chop", WORD, handle_chop)                 \
    STATEMENT(TRIM, 44, "trim", WORD, handle_trim)                 \
    STATEMENT(LTRIM, 45, "ltrim", WORD, handle_ltrim)              \
    STATEMENT(RTRIM, 46, "rtrim", WORD, handle_rtrim)              \
    STATEMENT(REPLACE, 36, "replace", WORD, handle_replace)        \
    STATEMENT(MATCH, 37, "match", WORD, handle_match)              \
    STATEMENT(LCASE, 47, "lcase", WORD, handle_lcase)              \
    STATEMENT(UCASE, 48, "ucase", WORD, handle_ucase)              \
    STATEMENT(LEFT, 49, "left", WORD, handle_left)                 \
    STATEMENT(RIGHT, 50, "right", WORD, handle_right)              \
    STATEMENT(JIS, 51, "jis", WORD, handle_jis)                    \
    STATEMENT(ASC, 52, "asc", WORD, handle_asc)                    \
    STATEMENT(INSTR, 53, "instr", WORD, handle_instr)              \
    STATEMENT(FREAD, 39, "fread", WORD, handle_fread)              \
    STATEMENT(FWRITE, 40, "fwrite", WORD, handle_fwrite)           \
    STATEMENT(FORMAT, 56, "format", WORD, handle_format)           \
    STATEMENT(HEX, 57, "hex", WORD, handle_hex)                    \
    STATEMENT(XEH, 58, "xeh", WORD, handle_xeh)                    \
    STATEMENT(OCT, 59, "oct", WORD, handle_oct)                    \
    STATEMENT(TCO, 60, "tco", WORD, handle_tco)                    \
    STATEMENT(BIN, 61, "bin", WORD, handle_bin)                    \
    STATEMENT(NIB, 62, "nib", WORD, handle_nib)                    \
    STATEMENT(SQRT, 161, "sqrt", WORD, handle_sqrt)                \
    STATEMENT(EXP, 162, "exp", WORD, handle_exp)                   \
    STATEMENT(LOG10, 163, "log10", WORD, handle_log10)             \
    STATEMENT(LOG, 164, "log", WORD, handle_log)                   \
    STATEMENT(SIN, 165, "sin", WORD, handle_sin)                   \
    STATEMENT(COS, 166, "cos", WORD, handle_cos)                   \
    STATEMENT(TAN, 167, "tan", WORD, handle_tan)                   \
    STATEMENT(ASIN, 168, "asin", WORD, handle_asin)                \
    STATEMENT(ACOS, 169, "acos", WORD, handle_acos)                \
    STATEMENT(ATAN, 170, "atan", WORD, handle_atan)                \
    STATEMENT(END_SUB, 55, "_@", BYTES, handle_end_sub)            \
    STATEMENT(LOAD, 0, "load", WORD, handle_load)                  \
    STATEMENT(END, 0, "end", EXACT, handle_end)                    \
    STATEMENT(ASSIGN, 254, "", HANDLER, handle_assignment)         \
    STATEMENT(HEAD, 54, "@", BYTES, handle_head)                   \
    STATEMENT(CALL, 19, "", HANDLER, handle_call)

// Dispatch codes stored in the code bytes of the dispatch word: 0 for a
// line not recognised yet, 1 for a line with nothing to do, then one per
// statement.
enum DispatchCode : uint8_t {
    CODE_NONE = 0,
    CODE_NOTHING = 1,
#define RILL_STATEMENT_CODE(NAME, code, keyword, form, handler) CODE_##NAME = code,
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

#define RILL_STATEMENT_DECLARATION(NAME, code, keyword, form, handler) \
    int handler(Interpreter&, LineHalf&);
RILL_STATEMENTS(RILL_STATEMENT_DECLARATION)
#undef RILL_STATEMENT_DECLARATION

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
#define RILL_STATEMENT_ROW(NAME, code, keyword, form, handler) \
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
