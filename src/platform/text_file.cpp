#include "platform/text_file.hpp"

#include <stdio.h>

#include <algorithm>

#include "base/text.hpp"

namespace rill {

// The file is read by no one else while the reader has it, so it is read
// a block at a time.
bool TextReader::refill() {
    next_ = 0;
    filled_ = std::fread(buffer_.get(), 1, BUFFER, f_);
    return filled_ > 0;
}

int TextReader::get() {
    if (held_count_ > 0) return held_[--held_count_];
    if (next_ == filled_ && !refill()) return EOF;
    return buffer_[next_++];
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
        // Most bytes are taken straight from the block, up to a line end or
        // the block's end; the piece's last place (where a character may
        // have to wait for the next piece) is left to the byte-wise path.
        if (held_count_ == 0 && next_ < filled_) {
            size_t room = std::min(filled_ - next_, max_bytes - n);
            if (whole_characters && n + room == max_bytes) room--;
            const unsigned char* p = buffer_.get() + next_;
            size_t k = 0;
            for (; k < room; k++) {
                unsigned char b = p[k];
                if (b == '\n' || b == '\r') break;
                if (whole_characters) trail_next = trail_next ? false : is_lead_byte(b);
                buf[n + k] = static_cast<char>(b);
            }
            n += k;
            next_ += k;
            if (k == room && k > 0) continue;
        }
        if (n == max_bytes) break;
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
