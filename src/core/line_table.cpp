/*
 * Scans a raw line once into a bounded buffer, with an inner loop for quoted sections so that
 * blanks and apostrophes there stay literal.
 */
#include "core/line_table.hpp"

#include "expr/expression.hpp"

namespace rill {

void clean_line(Interpreter& in, char* out, const char* raw) {
    const char* p = raw;
    while (is_blank(*p)) p++;
    size_t w = 0;
    auto put = [&](char c) {
        // Bytes past MAX_TEXT are dropped but scanning goes on, so a closing quote beyond the cut
        // is still found.
        if (w < static_cast<size_t>(MAX_TEXT)) out[w++] = c;
    };
    while (*p != 0) {
        char c = *p;
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n' || u == 0xFF) break;
        if (c == '"') {
            put(*p++);
            for (;;) {
                if (*p == 0) {
                    out[w] = 0;
                    raise_error(in, raw);
                    return;
                }
                if (*p == '"') {
                    put(*p++);
                    break;
                }
                // The next byte is copied unexamined: in Shift-JIS 0x83 0x5C, the 0x5C would
                // otherwise pass for a backslash and hide a closing quote.
                if (*p == '\\' || is_lead_byte(*p)) {
                    put(*p++);
                    if (*p == 0) {
                        out[w] = 0;
                        raise_error(in, raw);
                        return;
                    }
                }
                put(*p++);
            }
            continue;
        }
        if (c == '\'') break;
        if (is_blank(c)) {
            // A run of blanks becomes one space.
            if (is_blank(p[1])) {
                p++;
                continue;
            }
            // A blank before a comment still leaves one space, which load_file trims.
            put(' ');
            p++;
            continue;
        }
        put(c);
        p++;
    }
    out[w] = 0;
}

}  // namespace rill
