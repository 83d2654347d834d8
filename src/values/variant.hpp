// The value of an expression: a number (double) or a string of bytes held
// inline, and the fourteen binary operators of the language.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/constants.hpp"
#include "base/numbers.hpp"

namespace rill {

// A number has an empty text; a string has the number 0. The text length
// is kept beside the bytes so that copies move only what is used.
struct Variant {
    int kind = KIND_NUMBER;
    double number = 0.0;
    uint32_t length = 0;  // bytes of text before its terminator
    char text[MAX_TEXT + 1];

    Variant() { text[0] = 0; }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;

    // Back to the number 0.
    void reset() {
        kind = KIND_NUMBER;
        number = 0.0;
        length = 0;
        text[0] = 0;
    }
    void set_number(double v) {
        kind = KIND_NUMBER;
        number = v;
        length = 0;
        text[0] = 0;
    }
    // Takes a string value (the text as stored, mark included), cut at
    // MAX_TEXT bytes.
    void set_string(const char* s, size_t n);
    void set_string(const char* s) { set_string(s, std::strlen(s)); }

    // Classifies a text: an optional sign, then digits and at most one point
    // make a number; anything else is the string of that whole text.
    void assign_text(const char* s);
    // Copies another value.
    void assign_value(const Variant& other);
};

// The operators, in the order their tokens are recognised.
enum class Operator : uint8_t {
    Add, Subtract, Multiply, Divide, Power, Modulo,
    Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, And, Or,
};

// An operator on two numbers: the one place its arithmetic is written, for
// the full walk (apply_operator) and the plans alike.
inline double number_operator(Operator op, double a, double b) {
    switch (op) {
        case Operator::Add: return a + b;
        case Operator::Subtract: return a - b;
        case Operator::Multiply: return a * b;
        case Operator::Divide: return a / b;
        case Operator::Power: return std::pow(a, b);
        case Operator::Modulo: return remainder_of(a, b);
        case Operator::Equal: return a == b ? 1 : 0;
        case Operator::NotEqual: return a != b ? 1 : 0;
        case Operator::Less: return a < b ? 1 : 0;
        case Operator::Greater: return a > b ? 1 : 0;
        case Operator::LessEqual: return a <= b ? 1 : 0;
        case Operator::GreaterEqual: return a >= b ? 1 : 0;
        case Operator::And: return (a != 0 && b != 0) ? 1 : 0;
        case Operator::Or: return (a != 0 || b != 0) ? 1 : 0;
    }
    return 0;
}

// Applies op to l and r into out (which may be l itself, never r).
void apply_operator(Operator op, const Variant& l, const Variant& r, Variant& out);

}  // namespace rill
