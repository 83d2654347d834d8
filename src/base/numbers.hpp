// Small numeric helpers for hot paths: the same results as the C library's
// trunc and fmod, without a library call in the common integer cases.
#pragma once
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rill {

// True when v is an integer of magnitude below 2^53 (exactly representable).
[[gnu::always_inline]] inline bool is_exact_integer(double v) {
    return v > -9007199254740992.0 && v < 9007199254740992.0 &&
           static_cast<double>(static_cast<int64_t>(v)) == v;
}

// v truncated toward zero (as trunc; the sign of a zero result may differ,
// which callers that use the value as a count or position do not see).
inline double truncate_toward_zero(double v) {
    if (v > -9.2e18 && v < 9.2e18) return static_cast<double>(static_cast<int64_t>(v));
    return std::trunc(v);
}

// v truncated toward zero into an int32_t, and the lowest int32_t for
// anything beyond its range or not a number: what the processor's own
// conversion gives.
inline int32_t truncate_to_int32(double v) {
#if defined(__SSE2__)
    return _mm_cvttsd_si32(_mm_set_sd(v));
#else
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return INT32_MIN;
#endif
}

// The remainder of a / b with the sign of a, as fmod.
inline double remainder_of(double a, double b) {
    if (is_exact_integer(a) && is_exact_integer(b) && b != 0) {
        int64_t r = static_cast<int64_t>(a) % static_cast<int64_t>(b);
        if (r != 0) return static_cast<double>(r);
        return std::signbit(a) ? -0.0 : 0.0;
    }
    return std::fmod(a, b);
}

}  // namespace rill
