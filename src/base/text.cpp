/*
 * Edits and reads zero-terminated Shift-JIS text in fixed buffers, without allocating. Searches
 * walk forward from the start, because a trail byte can equal an ASCII character and only the lead
 * byte before it tells the two apart. skip_quoted gives find_unquoted, remove_spaces and
 * split_fields one notion of a quoted section, while split_head walks bracketed keys itself.
 * Copies and appends cut at MAX_TEXT without reporting it. A split starts with split_fields, which
 * sets the position that next_field then advances until it returns nullptr.
 */
#include "base/text.hpp"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace rill {

size_t copy_text(char* dst, const char* src) {
    size_t n = 0;
    while (n < static_cast<size_t>(MAX_TEXT) && src[n] != 0) n++;
    // The length is measured before any byte moves, and memmove allows overlap, so trim_left can
    // shift a text within its own buffer.
    if (dst != src) std::memmove(dst, src, n);
    dst[n] = 0;
    return n;
}

size_t copy_bytes(char* dst, const char* src, size_t n) {
    if (n > static_cast<size_t>(MAX_TEXT)) n = MAX_TEXT;
    if (dst != src) std::memmove(dst, src, n);
    dst[n] = 0;
    return n;
}

size_t append_bytes(char* dst, size_t len, const char* src, size_t n) {
    // A full buffer is handled first, since MAX_TEXT - len is unsigned and would wrap to a huge
    // room if len were larger.
    if (len >= static_cast<size_t>(MAX_TEXT)) {
        dst[MAX_TEXT] = 0;
        return MAX_TEXT;
    }
    size_t room = MAX_TEXT - len;
    if (n > room) n = room;
    std::memmove(dst + len, src, n);
    dst[len + n] = 0;
    return len + n;
}

size_t append_text(char* dst, size_t len, const char* src) {
    return append_bytes(dst, len, src, std::strlen(src));
}

bool ends_with_backslash(const char* text) {
    const char* last = nullptr;
    // A lead byte directly before the terminator counts as one byte, so the step cannot jump over
    // the end.
    for (const char* p = text; *p != 0; p += is_lead_byte(*p) && p[1] != 0 ? 2 : 1) last = p;
    return last != nullptr && *last == '\\';
}

const char* find_text(const char* text, const char* pattern) {
    if (text[0] == 0 || pattern[0] == 0) return nullptr;
    const char* p = text;
    while (*p != 0) {
        if (*p == pattern[0]) {
            // The first byte has already matched. The text's terminator never equals a nonzero
            // pattern byte, so the comparison stops at the end of the text.
            size_t k = 1;
            while (pattern[k] != 0 && p[k] == pattern[k]) k++;
            if (pattern[k] == 0) return p;
        }
        if (is_lead_byte(*p) && p[1] != 0)
            p += 2;
        else
            p += 1;
    }
    return nullptr;
}

char* find_text(char* text, const char* pattern) {
    // The cast to const selects the other overload; without it this function would call itself
    // forever.
    return const_cast<char*>(find_text(const_cast<const char*>(text), pattern));
}

// Steps over the quoted section opening at p (a double quote); returns the
// position of its closing quote, or nullptr when it is unterminated.
static const char* skip_quoted(const char* p) {
    p++;
    while (*p != 0) {
        if (*p == '"') return p;
        // A backslash and the byte after it are passed as a pair, so \" does not close the
        // section.
        if ((*p == '\\' || is_lead_byte(*p)) && p[1] != 0)
            p += 2;
        else if (*p == '\\' || is_lead_byte(*p))
            return nullptr;
        else
            p++;
    }
    return nullptr;
}

char* find_unquoted(char* text, const char* pattern) {
    if (text[0] == 0 || pattern[0] == 0) return nullptr;
    char* p = text;
    while (*p != 0) {
        // The pattern is tested before the quote is examined, so a pattern that begins with a
        // double quote can match at an opening quote.
        if (*p == pattern[0]) {
            size_t k = 1;
            while (pattern[k] != 0 && p[k] == pattern[k]) k++;
            if (pattern[k] == 0) return p;
        }
        if (*p == '"') {
            const char* close = skip_quoted(p);
            if (close == nullptr) return nullptr;
            p = const_cast<char*>(close) + 1;
        } else if (is_lead_byte(*p) && p[1] != 0) {
            p += 2;
        } else {
            p += 1;
        }
    }
    return nullptr;
}

void remove_char(char* text, char c) {
    char* w = text;
    for (char* r = text; *r != 0; r++)
        if (*r != c) *w++ = *r;
    *w = 0;
}

void remove_spaces(char* text) {
    if (text == nullptr) return;
    char* r = text;
    char* w = text;
    while (*r != 0) {
        // Plain byte steps suffice outside quotes: Shift-JIS trail bytes start at 0x40, above both
        // the space and the double quote.
        if (*r == '"') {
            const char* close = skip_quoted(r);
            if (close == nullptr) {
                // Unterminated: the rest stays as it is.
                size_t n = std::strlen(r);
                // The extra byte carries the terminator along, which is why this path can return
                // at once.
                std::memmove(w, r, n + 1);
                return;
            }
            size_t n = static_cast<size_t>(close - r) + 1;
            std::memmove(w, r, n);
            w += n;
            r += n;
        } else if (*r == ' ') {
            r++;
        } else {
            *w++ = *r++;
        }
    }
    *w = 0;
}

void trim_right(char* text) {
    size_t n = std::strlen(text);
    while (n > 1 && is_blank(text[n - 1])) text[--n] = 0;
}

void trim_left(char* text) {
    size_t k = 0;
    while (is_blank(text[k])) k++;
    if (k > 0) copy_text(text, text + k);
}

void trim_blanks(char* text) {
    trim_right(text);
    trim_left(text);
}

char* split_fields(FieldSplitter& splitter, char* text, char sep) {
    if (text == nullptr || text[0] == 0) {
        splitter.position = nullptr;
        return nullptr;
    }
    splitter.position = text;
    char* p = text;
    while (*p != 0) {
        if (*p == '"') {
            const char* close = skip_quoted(p);
            if (close == nullptr) {
                p += std::strlen(p);
                break;
            }
            p = const_cast<char*>(close) + 1;
        } else {
            // Adjacent separators give empty fields: "a,,b" cut at ',' yields "a", "" and "b".
            if (*p == sep) *p = 0;
            p++;
        }
    }
    // p stands on the text's own terminator; the list ends after it.
    p[1] = static_cast<char>(FIELD_END);
    return text;
}

char* next_field(FieldSplitter& splitter) {
    if (splitter.position == nullptr) return nullptr;
    // The end of the current field is found by its zero byte, so a caller must not shorten or
    // lengthen that field before asking for the next one.
    char* p = splitter.position;
    while (*p != 0) p++;
    p++;
    if (static_cast<unsigned char>(*p) == FIELD_END) {
        splitter.position = nullptr;
        return nullptr;
    }
    splitter.position = p;
    return p;
}

char* replace_all(char* out, char* text, const char* pattern, const char* replacement) {
    if (pattern[0] == 0) return nullptr;
    size_t plen = std::strlen(pattern);
    size_t rlen = std::strlen(replacement);
    size_t len = 0;
    // out is cleared before text is searched, so the two must be separate buffers.
    out[0] = 0;
    char* cur = text;
    for (;;) {
        char* m = find_text(cur, pattern);
        if (m == nullptr) break;
        len = append_bytes(out, len, cur, static_cast<size_t>(m - cur));
        len = append_bytes(out, len, replacement, rlen);
        // The search resumes behind the match and never sees the replacement: "aaa" with "aa"
        // replaced by "b" gives "ba".
        cur = m + plen;
    }
    append_text(out, len, cur);
    return out;
}

char* split_head(char* text) {
    char* p = text;
    while (*p != 0) {
        // Spaces in brackets do not split, and a ']' inside a quoted key does not close them: a["x
        // y"] b c is cut into a["x y"] and b c.
        if (*p == '[') {
            p++;
            while (*p != 0 && *p != ']') {
                if (*p == '"' && p[-1] != '\\') {
                    p++;
                    while (*p != 0 && *p != '"') {
                        if ((*p == '\\' || is_lead_byte(*p)) && p[1] != 0)
                            p += 2;
                        else
                            p++;
                    }
                    if (*p == 0) return p;
                    p++;
                } else {
                    p++;
                }
            }
            if (*p == 0) return p;
            p++;  // the closing bracket
        } else if ((*p == '\\' || is_lead_byte(*p))) {
            if (p[1] == 0) return p + 1;
            p += 2;
        } else if (*p == ' ') {
            *p = 0;
            return p + 1;
        } else {
            p++;
        }
    }
    return p;
}

double read_decimal(const char* text, size_t* used) {
    const char* p = text;
    if (*p == '+' || *p == '-') p++;
    const char* digits = p;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
        p++;
        any = true;
    }
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') {
            p++;
            any = true;
        }
    }
    // A digit on either side of the point is enough, so "5." and ".5" are numbers and "." is not.
    // Words such as inf and nan leave here, before strtod could accept them.
    if (!any) {
        if (used) *used = 0;
        return 0.0;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        // The exponent is scanned with a separate pointer and taken only if it has a digit: "2e+"
        // reads as 2 with a length of 1.
        if (*q == '+' || *q == '-') q++;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') q++;
            p = q;
        }
    }
    size_t n = static_cast<size_t>(p - text);
    if (used) *used = n;
    // The C library would read "0x..." as hexadecimal; the language reads
    // only the zero before the x.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return text[0] == '-' ? -0.0 : 0.0;
    char local[128];
    // The strict comparison leaves room for the terminator, so at most 127 characters take this
    // path.
    if (n < sizeof local) {
        std::memcpy(local, text, n);
        local[n] = 0;
        return std::strtod(local, nullptr);
    }
    // A very long literal: strtod reads exactly the validated prefix here,
    // since what follows it cannot extend a decimal number.
    return std::strtod(text, nullptr);
}

double text_to_double(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f')
        text++;
    return read_decimal(text);
}

int text_to_int(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f')
        text++;
    bool neg = false;
    if (*text == '+' || *text == '-') neg = (*text++ == '-');
    long long v = 0;
    while (*text >= '0' && *text <= '9') {
        // Further digits are consumed but no longer added once v reaches 10000000000. It then
        // stays below 100000000000, which cannot overflow long long yet is still beyond the int
        // range, so the clamp below applies.
        if (v < 10000000000LL) v = v * 10 + (*text - '0');
        text++;
    }
    // The sign is applied before clamping, so "-2147483648" is read exactly.
    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace rill
