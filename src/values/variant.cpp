/*
 * Fills variants from text or from each other, and computes binary operators on them. A variant
 * here is either a number, or a string with its length, zero-terminated text and a number field of
 * 0. The operators lean on that zero: arithmetic reads the number field without asking for the
 * kind. Addition involving a string goes to concatenation instead, which cuts its result at
 * MAX_TEXT.
 */
#include "values/variant.hpp"
#include "base/numbers.hpp"

#include <cmath>

#include "base/text.hpp"
#include "platform/number_format.hpp"

namespace rill {

void Variant::set_string(const char* s, size_t n) {
    if (n > static_cast<size_t>(MAX_TEXT)) n = MAX_TEXT;
    // The source may overlap this buffer, hence memmove; when it is the buffer itself, only the
    // cut and the terminator are applied.
    if (s != text) std::memmove(text, s, n);
    text[n] = 0;
    length = static_cast<uint32_t>(n);
    kind = KIND_STRING;
    number = 0.0;
}

// Takes an optional sign, digits and at most one point as a number; any other character makes the
// whole text a string. So -1.5 becomes a number, while 1.2.3 and 1e5 stay strings.
void Variant::assign_text(const char* s) {
    reset();
    const char* p = s;
    if (*p == '+' || *p == '-') p++;
    bool point = false;
    for (; *p != 0; p++) {
        if (*p >= '0' && *p <= '9') continue;
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        set_string(s);
        return;
    }
    number = text_to_double(s);
}

void Variant::assign_value(const Variant& other) {
    if (&other == this) return;
    if (other.kind == KIND_NUMBER) {
        kind = other.kind;
        number = other.number;
        length = 0;
        text[0] = 0;
    } else {
        kind = other.kind;
        number = 0.0;
        length = other.length;
        // The extra byte carries the terminator.
        std::memcpy(text, other.text, other.length + 1);
    }
}

// Builds the concatenation of l and r into out. out may be l.
static void concatenate(const Variant& l, const Variant& r, Variant& out) {
    char num[40];
    if (l.kind == KIND_NUMBER) {
        // "\"%g" of the left number, then the right text without its mark.
        num[0] = STRING_MARK;
        // Formatted into num first, since out may be l. With 1.5 on the left and a marked ab on
        // the right, the result is the mark followed by 1.5ab.
        size_t n = 1 + format_g6(num + 1, sizeof num - 1, l.number);
        const char* rt = r.text;
        size_t rn = r.length;
        if (rn > 0 && rt[0] == STRING_MARK) {
            rt++;
            rn--;
        }
        // out may not alias r (r is a string here, out is l's slot).
        size_t total = n;
        std::memcpy(out.text, num, n);
        if (rn > static_cast<size_t>(MAX_TEXT) - total) rn = MAX_TEXT - total;
        std::memmove(out.text + total, rt, rn);
        total += rn;
        out.text[total] = 0;
        out.length = static_cast<uint32_t>(total);
    } else {
        size_t total = l.length;
        if (&out != &l) std::memcpy(out.text, l.text, total);
        if (r.kind == KIND_NUMBER) {
            size_t n = format_g6(num, sizeof num, r.number);
            if (n > static_cast<size_t>(MAX_TEXT) - total) n = MAX_TEXT - total;
            std::memcpy(out.text + total, num, n);
            total += n;
        } else {
            const char* rt = r.text;
            size_t rn = r.length;
            if (rn > 0 && rt[0] == STRING_MARK) {
                rt++;
                rn--;
            }
            // Total never exceeds MAX_TEXT here, so the unsigned subtraction cannot wrap.
            if (rn > static_cast<size_t>(MAX_TEXT) - total) rn = MAX_TEXT - total;
            std::memmove(out.text + total, rt, rn);
            total += rn;
        }
        out.text[total] = 0;
        out.length = static_cast<uint32_t>(total);
    }
    out.kind = KIND_STRING;
    out.number = 0.0;
}

void apply_operator(Operator op, const Variant& l, const Variant& r, Variant& out) {
    bool strings = l.kind != KIND_NUMBER || r.kind != KIND_NUMBER;
    if (op == Operator::Add && strings) {
        concatenate(l, r, out);
        return;
    }
    // Copied before out is written, as out may be l.
    double a = l.number, b = r.number;
    if (!strings) {
        out.set_number(number_operator(op, a, b));
        return;
    }
    // A string's number field is 0, so the arithmetic rules need no branch;
    // comparisons with a string have rules of their own.
    double v = 0.0;
    switch (op) {
        case Operator::Add: v = a + b; break;
        case Operator::Subtract: v = a - b; break;
        case Operator::Multiply: v = a * b; break;
        case Operator::Divide: v = a / b; break;
        case Operator::Power: v = std::pow(a, b); break;
        case Operator::Modulo: v = remainder_of(a, b); break;
        // A string never equals a number. Comparing lengths first keeps memcmp inside both texts.
        case Operator::Equal:
            if (l.kind == KIND_STRING && r.kind == KIND_STRING)
                v = (l.length == r.length && std::memcmp(l.text, r.text, l.length) == 0) ? 1 : 0;
            else
                v = 0;
            break;
        // Yields the order as well as the difference: a against b gives -1, b against a gives 1.
        case Operator::NotEqual: {
            int c = std::strcmp(l.text, r.text);
            v = c == 0 ? 0 : (c < 0 ? -1 : 1);
            break;
        }
        // Ordering with a string on either side is 0, even for two identical strings under
        // LessEqual.
        case Operator::Less:
        case Operator::Greater:
        case Operator::LessEqual:
        case Operator::GreaterEqual: v = 0; break;
        case Operator::And: v = (a != 0 && b != 0) ? 1 : 0; break;
        case Operator::Or: v = (a != 0 || b != 0) ? 1 : 0; break;
    }
    out.set_number(v);
}

}  // namespace rill
