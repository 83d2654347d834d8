// The codes of the checker's findings, each with its severity. A code, once
// given, keeps its meaning; each has its section in the manual's list of
// checks (docs/checks.md).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace rill {

enum class Severity : uint8_t { ERROR, WARNING };

enum Code : uint8_t {
    UNTERMINATED_STRING,
    UNREADABLE_FILE,
    UTF8_TEXT,
    OPEN_BRACKET,
    UNPAIRED_BRACKETS,
    IF_WITHOUT_THEN,
    IF_WITHOUT_ENDIF,
    ELSE_WITHOUT_ENDIF,
    STRAY_ELSE_ENDIF,
    FOR_WITHOUT_TO,
    FOR_WITHOUT_NEXT,
    NEXT_WITHOUT_FOR,
    NO_LABEL,
    DEFINED_TWICE,
    NO_END_OF_SUBROUTINE,
    UNKNOWN_STATEMENT,
    KEYWORD_FORM,
    NOT_A_STATEMENT,
    PRECEDENCE,
    SIGNED_EXPONENT,
    SINGLE_EQUAL,
    STRAY_COMMA,
    COMPOUND_ASSIGNMENT,
    INCREMENT,
    AMPERSAND_JOIN,
    FOREIGN_BLOCK_WORD,
    TOO_FEW_ARGUMENTS,
    TOO_MANY_ARGUMENTS,
    FUNCTION_FORM,
    EMPTY_CONDITION,
    SHARED_IN_RECURSION,
    WINDOWS_COMMAND,
};

struct CodeRow {
    const char* name;
    Severity severity;
};

inline constexpr CodeRow CODES[] = {
    {"R001", Severity::ERROR},    // an unterminated string
    {"R002", Severity::ERROR},    // a script or import that cannot be read
    {"R003", Severity::WARNING},  // UTF-8 text read as Shift-JIS
    {"R004", Severity::ERROR},    // a [ that no ] closes
    {"R005", Severity::WARNING},  // other brackets that do not pair
    {"R010", Severity::ERROR},    // if without then
    {"R011", Severity::ERROR},    // a block if without its endif
    {"R012", Severity::ERROR},    // else without endif
    {"R013", Severity::WARNING},  // else or endif that no if pairs with
    {"R014", Severity::ERROR},    // for without to
    {"R015", Severity::WARNING},  // for without its next
    {"R016", Severity::ERROR},    // next without its for
    {"R017", Severity::ERROR},    // goto to no label
    {"R018", Severity::WARNING},  // a label or subroutine defined twice
    {"R019", Severity::ERROR},    // a subroutine or return without _@
    {"R020", Severity::ERROR},    // an unknown statement or subroutine
    {"R021", Severity::ERROR},    // a keyword without its arguments, or with some it takes none
    {"R022", Severity::ERROR},    // no statement, assignment, label or call
    {"R030", Severity::WARNING},  // a grouping that differs from the usual one
    {"R031", Severity::WARNING},  // a signed exponent read as an operator
    {"R032", Severity::ERROR},    // a single = in an if condition
    {"R033", Severity::WARNING},  // a comma outside quotes where one expression stands
    {"R034", Severity::WARNING},  // x+=1 and its kind
    {"R035", Severity::ERROR},    // x++, x-- and x -= 1: lines the run rejects
    {"R036", Severity::WARNING},  // & to join strings
    {"R037", Severity::ERROR},    // elseif, else if, wend, rem
    {"R040", Severity::ERROR},    // a built-in given too few arguments
    {"R041", Severity::WARNING},  // a built-in given too many arguments
    {"R042", Severity::WARNING},  // a built-in or subroutine written as a function
    {"R043", Severity::WARNING},  // an if with no condition
    {"R050", Severity::WARNING},  // a global shared by the calls of a recursion
    {"R060", Severity::WARNING},  // a shell command that exists only on Windows
};

// A replacement of bytes from..to of a statement that mends it.
struct Fix {
    size_t from = 0, to = 0;
    std::string replacement;
};

}  // namespace rill
