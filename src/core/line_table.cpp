/*
 * Reduces a raw source line to its statement in one pass: leading blanks and a comment are
 * dropped, blanks between words shrink, and strings are copied byte for byte. A trailing space may
 * remain.
 */
#include "state/line_table.hpp"

#include "expr/expression.hpp"

namespace rill {

void clean_line(Interpreter& in, char* out, const char* raw, uint32_t* origin) {
    const char* p = raw;
    while (is_blank(*p)) p++;
    size_t w = 0;
    // origin, when given, learns the raw offset of each byte written.
    auto put = [&](const char* from, char c) {
        // Bytes past the limit are dropped while the scan goes on, so a string left open beyond it
        // is still reported. out needs room for MAX_TEXT + 1 bytes.
        if (w >= static_cast<size_t>(MAX_TEXT)) return;
        if (origin != nullptr) origin[w] = static_cast<uint32_t>(from - raw);
        out[w++] = c;
    };
    auto end = [&]() {
        out[w] = 0;
        if (origin != nullptr) origin[w] = static_cast<uint32_t>(p - raw);
    };
    while (*p != 0) {
        char c = *p;
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n' || u == 0xFF) break;
        if (c == '"') {
            put(p, *p);
            p++;
            // A line end does not close a string; only a quote or the zero byte ends this loop.
            for (;;) {
                if (*p == 0) {
                    end();
                    raise_error(in, raw, ErrorCause::UNTERMINATED_STRING);
                    return;
                }
                if (*p == '"') {
                    put(p, *p);
                    p++;
                    break;
                }
                // The byte after a backslash or lead byte is copied untested, so in "a\"b" the
                // middle quote does not close the string.
                if (*p == '\\' || is_lead_byte(*p)) {
                    put(p, *p);
                    p++;
                    if (*p == 0) {
                        end();
                        raise_error(in, raw, ErrorCause::UNTERMINATED_STRING);
                        return;
                    }
                }
                put(p, *p);
                p++;
            }
            continue;
        }
        if (c == '\'') break;
        if (is_blank(c)) {
            // A run of blanks becomes one space.
            if (is_blank(p[1])) {
                // Only the last blank of a run is written: with three blanks at offsets 1 to 3,
                // origin records 3.
                p++;
                continue;
            }
            put(p, ' ');
            p++;
            continue;
        }
        put(p, c);
        p++;
    }
    end();
}

}  // namespace rill
