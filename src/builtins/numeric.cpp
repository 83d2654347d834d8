// The numeric functions: abs and int, the radix conversions hex, oct, bin
// and their reverses xeh, tco, nib, and the elementary functions. Each takes
// one argument in the single-argument form, reads its own result variable
// back and stores the result there.
#include <cmath>
#include <limits>
#include <cstdint>
#include <cstdio>

#include "builtins/support.hpp"

namespace rill {

namespace {

// The low 32 bits of v truncated toward zero, as the two's complement of
// the integer part would hold them. Exact for every finite value (fmod
// does not round), so values beyond the 64-bit range wrap as well; NaN and
// the infinities give 0.
uint32_t low_32_bits(double v) {
    if (!std::isfinite(v)) return 0;
    double r = std::fmod(std::trunc(v), 4294967296.0);
    if (r < 0) r += 4294967296.0;
    return static_cast<uint32_t>(r);
}

// Evaluates the argument of a numeric function and gives its number (0 for
// a string or nothing).
double number_argument(Interpreter& in, LineHalf& h, bool strip_spaces) {
    evaluate_single(in, h, strip_spaces);
    return in.vars.get_number(keyword(h));
}

// The shape shared by abs and the elementary functions: blanks removed,
// one number in, one number out.
int number_function(Interpreter& in, LineHalf& h, double (*f)(double)) {
    if (!recognised(h)) return NOT_MINE;
    double x = number_argument(in, h, true);
    double v = f(x);
    // Outside a function's domain the C library's variants (chosen by the
    // processor's features) differ in the sign of the NaN they give: the
    // result is the processor's own NaN of an invalid operation, the same
    // on every machine and the same as 0/0 gives.
    if (std::isnan(v) && !std::isnan(x)) v = -std::numeric_limits<double>::quiet_NaN();
    in.vars.set_number(keyword(h), keyword_length(h), v);
    return accept(h);
}

double absolute(double x) { return std::fabs(x); }
double square_root(double x) { return std::sqrt(x); }
double exponential(double x) { return std::exp(x); }
double logarithm_10(double x) { return std::log10(x); }
double logarithm(double x) { return std::log(x); }
double sine(double x) { return std::sin(x); }
double cosine(double x) { return std::cos(x); }
double tangent(double x) { return std::tan(x); }
double arc_sine(double x) { return std::asin(x); }
double arc_cosine(double x) { return std::acos(x); }
double arc_tangent(double x) { return std::atan(x); }

// hex and oct: the 32 bits printed unsigned with format ("\"%x" or
// "\"%o", STRING_MARK in front). The argument keeps its blanks.
int radix_text(Interpreter& in, LineHalf& h, const char* format) {
    double x = number_argument(in, h, false);
    char text[16];
    int n = std::snprintf(text, sizeof text, format, static_cast<unsigned>(low_32_bits(x)));
    in.vars.set_string(keyword(h), keyword_length(h), text, n > 0 ? static_cast<size_t>(n) : 0);
    return accept(h);
}

// The value of a digit in the given radix (2, 8 or 16), or -1.
int digit_value(unsigned char c, unsigned radix) {
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (radix == 16 && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
    else if (radix == 16 && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
    return d >= 0 && static_cast<unsigned>(d) < radix ? d : -1;
}

// xeh, tco and nib: the leading digits of the argument's characters (a
// number read through its "%.13g" text), accumulated modulo 2^32. No
// digit gives 0; no sign, prefix or blank is read. The argument keeps its
// blanks.
int radix_value(Interpreter& in, LineHalf& h, unsigned radix) {
    evaluate_single(in, h, false);
    const char* p = marker_aware(in.vars.get_text(keyword(h)));
    uint32_t value = 0;
    for (int d; (d = digit_value(static_cast<unsigned char>(*p), radix)) >= 0; p++)
        value = value * radix + static_cast<uint32_t>(d);
    in.vars.set_number(keyword(h), keyword_length(h), static_cast<double>(value));
    return accept(h);
}

}  // namespace

int handle_abs(Interpreter& in, LineHalf& h) {
    return number_function(in, h, absolute);
}

// The integer part as a signed 32-bit integer: values beyond that range
// wrap around.
int handle_int(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    double x = number_argument(in, h, true);
    in.vars.set_number(keyword(h), keyword_length(h), static_cast<double>(static_cast<int32_t>(low_32_bits(x))));
    return accept(h);
}

int handle_hex(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return radix_text(in, h, "\"%x");
}

int handle_oct(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return radix_text(in, h, "\"%o");
}

// Exactly 32 digits, bit 31 first.
int handle_bin(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    uint32_t bits = low_32_bits(number_argument(in, h, false));
    char text[34];
    text[0] = STRING_MARK;
    for (int i = 0; i < 32; i++) text[1 + i] = static_cast<char>('0' + ((bits >> (31 - i)) & 1u));
    text[33] = 0;
    in.vars.set_string(keyword(h), keyword_length(h), text, 33);
    return accept(h);
}

int handle_xeh(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return radix_value(in, h, 16);
}

int handle_tco(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return radix_value(in, h, 8);
}

int handle_nib(Interpreter& in, LineHalf& h) {
    if (!recognised(h)) return NOT_MINE;
    return radix_value(in, h, 2);
}

int handle_sqrt(Interpreter& in, LineHalf& h) {
    return number_function(in, h, square_root);
}
int handle_exp(Interpreter& in, LineHalf& h) {
    return number_function(in, h, exponential);
}
int handle_log10(Interpreter& in, LineHalf& h) {
    return number_function(in, h, logarithm_10);
}
int handle_log(Interpreter& in, LineHalf& h) {
    return number_function(in, h, logarithm);
}
int handle_sin(Interpreter& in, LineHalf& h) {
    return number_function(in, h, sine);
}
int handle_cos(Interpreter& in, LineHalf& h) {
    return number_function(in, h, cosine);
}
int handle_tan(Interpreter& in, LineHalf& h) {
    return number_function(in, h, tangent);
}
int handle_asin(Interpreter& in, LineHalf& h) {
    return number_function(in, h, arc_sine);
}
int handle_acos(Interpreter& in, LineHalf& h) {
    return number_function(in, h, arc_cosine);
}
int handle_atan(Interpreter& in, LineHalf& h) {
    return number_function(in, h, arc_tangent);
}

}  // namespace rill
