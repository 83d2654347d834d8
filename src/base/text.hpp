// Text primitives: the Shift-JIS lead-byte rule, the bounded copy, searches
// that step over two-byte characters (one of them also over quoted
// sections), blank trimming, space removal, the field splitter, replace-all
// and the cut of a statement's first word. Texts are zero-terminated bytes
// edited in place in buffers of at least MAX_TEXT + 1 bytes.
#pragma once
#include <cstddef>
#include <cstring>

#include "base/constants.hpp"

namespace rill {

// A work buffer: MAX_TEXT characters, the terminator and one spare byte for
// the field-list end mark written by split_fields.
struct TextBuffer {
    char data[TEXT_BUFFER_SIZE];
    TextBuffer() { data[0] = 0; }
    char* c_str() { return data; }
    const char* c_str() const { return data; }
};

// True for the first byte of a two-byte Shift-JIS character.
inline bool is_lead_byte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
inline bool is_lead_byte(char b) { return is_lead_byte(static_cast<unsigned char>(b)); }

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Copies src into dst cut to MAX_TEXT characters; returns the length copied.
// dst must hold MAX_TEXT + 1 bytes. The two may overlap (a left shift).
size_t copy_text(char* dst, const char* src);

// Copies at most n bytes of src (which need not be terminated) and
// terminates; n is cut to MAX_TEXT. Returns the length written.
size_t copy_bytes(char* dst, const char* src, size_t n);

// Appends src to dst (of current length len) without passing MAX_TEXT
// characters; returns the new length.
size_t append_text(char* dst, size_t len, const char* src);
size_t append_bytes(char* dst, size_t len, const char* src, size_t n);

// True when the last character of text is a backslash. Characters are read
// from the start, a lead byte and its trail byte together, so a two-byte
// character whose trail byte is 0x5C does not end in a backslash.
bool ends_with_backslash(const char* text);

// Position of the first match of pattern starting on a character boundary,
// or nullptr; an empty text or empty pattern never matches.
char* find_text(char* text, const char* pattern);
const char* find_text(const char* text, const char* pattern);

// As find_text, but positions inside double-quoted sections are not tested;
// an unterminated section ends the search with nullptr.
char* find_unquoted(char* text, const char* pattern);

// Removes every byte equal to c (plain byte walk).
void remove_char(char* text, char c);

// Removes spaces outside quoted sections; tabs stay. A null text is ignored.
void remove_spaces(char* text);

// Trailing blanks removed, but never the first byte of the text.
void trim_right(char* text);
// Leading blanks removed.
void trim_left(char* text);
// trim_right then trim_left: a text of blanks only becomes empty.
void trim_blanks(char* text);

// The field splitter: one split in progress at a time.
struct FieldSplitter {
    char* position = nullptr;
};

// Cuts text at every sep outside quoted sections and writes FIELD_END after
// its terminator; returns the first field, or nullptr for an empty text.
char* split_fields(FieldSplitter& splitter, char* text, char sep);
// The next field of the split in progress, or nullptr at the end.
char* next_field(FieldSplitter& splitter);

// Replaces every match of pattern in text (found left to right with
// find_text, not overlapping) by replacement into out (MAX_TEXT + 1 bytes,
// cut at MAX_TEXT). text is edited. Returns out, or nullptr for an empty
// pattern (out untouched).
char* replace_all(char* out, char* text, const char* pattern, const char* replacement);

// Ends text at its first space outside brackets and quoted keys; returns
// the rest of the line after that space (an empty rest when there is none).
char* split_head(char* text);

// Decimal reading, as the language reads numbers: an optional sign, digits
// with an optional point and fraction, an optional exponent. Returns the
// value of the longest such beginning (0 when there is none) and its length
// through used. Never reads hexadecimal, inf or nan.
double read_decimal(const char* text, size_t* used = nullptr);
// The C library's atof over decimal text: leading blanks skipped first.
double text_to_double(const char* text);
// atoi: leading blanks, optional sign, digits; saturates at the int range.
int text_to_int(const char* text);

}  // namespace rill
