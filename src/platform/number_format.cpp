/*
 * Turns doubles into text by two routes: integers small enough to need no exponent are peeled off
 * digit by digit, and everything else goes through snprintf, whose exponent is then padded in
 * place. The index-key routine has its own wider integer range and falls back to the first routine
 * at six digits.
 */
#include "platform/number_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace rill {

size_t format_number(char* out, size_t cap, double v, int precision) {
    // Integers of moderate size are the common case; print them directly.
    if (v > -1e15 && v < 1e15 && static_cast<double>(static_cast<int64_t>(v)) == v &&
        !(v == 0 && std::signbit(v))) {
        long long k = static_cast<long long>(v);
        // At or above these limits "%g" switches to an exponent for precisions 6 and 13, so
        // 1000000 at precision 6 must go to snprintf and become 1e+006.
        double digits_limit = precision >= 13 ? 1e13 : 1e6;
        if (std::fabs(v) < digits_limit) {
            char tmp[24];
            size_t n = 0;
            bool neg = k < 0;
            unsigned long long u = neg ? 0ULL - static_cast<unsigned long long>(k)
                                       : static_cast<unsigned long long>(k);
            do {
                tmp[n++] = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u != 0);
            size_t len = 0;
            if (neg && len + 1 < cap) out[len++] = '-';
            while (n > 0 && len + 1 < cap) out[len++] = tmp[--n];
            out[len] = 0;
            return len;
        }
    }
    int n = std::snprintf(out, cap, "%.*g", precision, v);
    if (n < 0) {
        out[0] = 0;
        return 0;
    }
    size_t len = static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1;
    char* e = static_cast<char*>(std::memchr(out, 'e', len));
    // Infinities and NaN also leave here, since their text has no 'e'.
    if (e == nullptr) return len;
    char* digits = e + 1;
    if (*digits == '+' || *digits == '-') digits++;
    size_t have = len - static_cast<size_t>(digits - out);
    if (have >= 3) return len;
    size_t pad = 3 - have;
    if (len + pad + 1 > cap) return len;
    // The extra byte moves the terminator too: 1e+20 has two exponent digits, so they shift by one
    // and the gap becomes 0, giving 1e+020.
    std::memmove(digits + pad, digits, have + 1);
    for (size_t i = 0; i < pad; i++) digits[i] = '0';
    return len + pad;
}

size_t format_index_key(char* out, size_t cap, double v) {
    constexpr double LIMIT = 9007199254740992.0;  // 2^53
    // The negated range test also catches NaN, and runs first because casting an out-of-range
    // double to int64_t is undefined.
    if (!(v >= -LIMIT && v <= LIMIT) || static_cast<double>(static_cast<int64_t>(v)) != v)
        return format_g6(out, cap, v);
    // The digits of the integer, as "%lld" writes them (cut to cap - 1).
    if (cap == 0) return 0;
    long long k = static_cast<long long>(v);
    unsigned long long u = k < 0 ? 0ULL - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
    char digits[24];
    size_t d = 0;
    do {
        digits[d++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    size_t n = 0;
    if (k < 0 && n + 1 < cap) out[n++] = '-';
    while (d > 0 && n + 1 < cap) out[n++] = digits[--d];
    out[n] = 0;
    return n;
}

}  // namespace rill
