// What the built-in handlers share: the argument forms of the handler
// convention and the ways a handler takes the characters of a value.
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "expr/expression.hpp"

namespace rill {

// Single-argument form: the space after the keyword becomes '=', spaces
// outside quotes are removed when asked, and the text is evaluated with bit
// 0x40 into the result variable named by the keyword.
void evaluate_single(Interpreter& in, LineHalf& h, bool strip_spaces);

// Multi-argument form: removes the spaces of the argument part (after the
// keyword and its space) and splits it at commas outside quotes into at
// most max pieces. Returns the number of pieces found (extra ones ignored).
int split_arguments(Interpreter& in, LineHalf& h, char** pieces, int max);

// Evaluates the handler's keyword "=" piece with the given bit of the flag
// byte; the value lands in the result variable named by the keyword.
void evaluate_argument(Interpreter& in, LineHalf& h, const char* piece, uint8_t bit);

// The integer argument of a handler: the standard text-to-integer reading
// of the variable's value text (a number's "%.13g" text, a string's text
// with its mark, so 0), without formatting numbers that need no exponent.
int value_as_int(Interpreter& in, const char* name);
int entry_as_int(Interpreter& in, const VariableEntry* e, const char* name);
// The same for the handler's own result variable, whose entry the line
// keeps.
int result_as_int(Interpreter& in, LineHalf& h);
// store_marked into the handler's own result variable.
void store_result_marked(Interpreter& in, LineHalf& h, const char* chars, size_t n);

// The characters of a value: a string's after its mark (a string stored
// without the mark, such as system.version, whole), a number's "%.13g" text
// written into buf (NUMBER_TEXT_SIZE bytes at least), nothing for a missing
// variable. The view is valid until the variable or buf changes.
struct TextView {
    const char* chars;
    size_t n;
};
TextView entry_characters(const VariableEntry* e, char* buf);
TextView string_characters(Interpreter& in, const char* name, char* buf);

// For the argument a handler evaluates last, before it stores its result:
// the characters of the value the argument gives (as evaluate_argument and
// then string_characters of the keyword would).
TextView last_argument(Interpreter& in, LineHalf& h, const char* piece, uint8_t bit, char* buf);

// Raises "ERR \"keyword\"" for a call given fewer arguments than it needs.
void missing_arguments(Interpreter& in, const LineHalf& h);

// The prologue of a multi-argument handler: the argument part split into
// its N pieces. False, having raised missing_arguments' error, when fewer
// are given (the handler then accepts the line as it is).
template <int N>
bool take_arguments(Interpreter& in, LineHalf& h, char* (&pieces)[N]) {
    if (split_arguments(in, h, pieces, N) >= N) return true;
    missing_arguments(in, h);
    return false;
}

// The value of a variable as a string's stored text, into buf (MAX_TEXT + 1
// bytes): a string as stored (mark included), a number as STRING_MARK and
// its "%.13g" text, a missing variable as the empty text. Returns the
// length.
size_t value_as_string(Interpreter& in, const char* name, char* buf);

// The characters of a value text: marker-aware drops the first byte only
// when it is the mark.
inline const char* marker_aware(const char* text) {
    return text[0] == STRING_MARK ? text + 1 : text;
}
// Drops the first byte whatever it is (nothing from an empty text).
inline const char* first_dropped(const char* text) { return text[0] != 0 ? text + 1 : text; }

// Stores STRING_MARK followed by chars (cut at MAX_TEXT) under name.
void store_marked(Interpreter& in, const char* name, const char* chars, size_t n);
void store_marked(Interpreter& in, const char* name, const char* chars);

// The name functions (the trims, lcase and ucase, jis and asc, val and
// str, csv, chop and vsc) treat a postfix cache entry as no variable: they
// never read its text nor store into it. store_variable_marked is
// store_marked except into such an entry; variable_text is get_text, but
// the empty text for such an entry.
void store_variable_marked(Interpreter& in, const char* name, const char* chars, size_t n);
const char* variable_text(Interpreter& in, const char* name);

// The name of element index of array name ("%s[\"%d\"]") into buf.
size_t element_name(char* buf, size_t cap, const char* array, long long index);

// The array end marker after the last element (not into a postfix cache
// entry).
void store_end_marker(Interpreter& in, const char* array, long long index);

// Marks the line as accepted by its handler.
inline int accept(LineHalf& h) {
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

}  // namespace rill
