// The one number formatter: every number the language turns into text goes
// through format_number, which writes exponents with at least three digits
// (1.23457e+006, 1e+020, 1.5e-007) as the language has always printed them.
#pragma once
#include <cstddef>

namespace rill {

// Formats v with "%.<precision>g" into out (capacity cap, at least 32) and
// widens a one- or two-digit exponent to three digits. Returns the length.
size_t format_number(char* out, size_t cap, double v, int precision);

// "%.13g": variables read as text, printed values, str.
inline size_t format_g13(char* out, size_t cap, double v) { return format_number(out, cap, v, 13); }
// "%g": numbers inside concatenations.
inline size_t format_g6(char* out, size_t cap, double v) { return format_number(out, cap, v, 6); }

// The key of a numeric index: an integer of magnitude up to 2^53 as its
// plain digits (so that a[1000000] and a[1000001] are two elements and a
// zero is "0" whatever its sign), any other number with "%g".
size_t format_index_key(char* out, size_t cap, double v);

}  // namespace rill
