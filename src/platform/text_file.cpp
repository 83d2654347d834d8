#include "platform/text_file.hpp"

#include <stdio.h>

#include "base/text.hpp"

namespace rill {

// The file is read by no one else while the reader has it: no lock per byte.
int TextReader::get() {
    if (held_count_ > 0) return held_[--held_count_];
    return getc_unlocked(f_);
}

void TextReader::unget(int c) { held_[held_count_++] = c; }

bool TextReader::at_end() {
    int c = get();
    if (c == EOF) return true;
    unget(c);
    return false;
}

size_t TextReader::read_piece(char* buf, size_t max_bytes, bool whole_characters) {
    size_t n = 0;
    bool line_end = false;
    bool trail_next = false;  // the byte before began a two-byte character
    while (n < max_bytes && !line_end) {
        int c = get();
        if (c == EOF) break;
        line_end = c == '\n' || c == '\r';
        if (c == '\r') {
            // CR LF, or a lone CR: one line end, read as a line feed.
            c = '\n';
            int d = get();
            if (d != '\n' && d != EOF) unget(d);
        }
        if (whole_characters && !line_end) {
            if (trail_next) {
                trail_next = false;
            } else if (is_lead_byte(static_cast<unsigned char>(c))) {
                trail_next = true;
                if (n + 1 == max_bytes && n > 0) {
                    // Its second byte would begin the next piece: the
                    // character does, unless a line end or nothing follows.
                    int d = get();
                    if (d != EOF) unget(d);
                    if (d != EOF && d != '\n' && d != '\r') {
                        unget(c);
                        break;
                    }
                }
            }
        }
        buf[n++] = static_cast<char>(c);
    }
    if (n == max_bytes && !line_end) {
        // A line end directly after a full piece ends that piece: the next
        // read does not begin with an empty line.
        int c = get();
        if (c == '\r') {
            int d = get();
            if (d != '\n' && d != EOF) unget(d);
        } else if (c != '\n' && c != EOF) {
            unget(c);
        }
        line_end = c == '\r' || c == '\n';
    }
    ended_line_ = line_end;
    buf[n] = 0;
    return n;
}

}  // namespace rill
