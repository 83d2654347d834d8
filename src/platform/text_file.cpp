#include "platform/text_file.hpp"

namespace rill {

size_t read_text_piece(std::FILE* f, char* buf, size_t max_bytes) {
    size_t n = 0;
    bool line_end = false;
    while (n < max_bytes && !line_end) {
        int c = std::getc(f);
        if (c == EOF) break;
        line_end = c == '\n' || c == '\r';
        if (c == '\r') {
            // CR LF, or a lone CR: one line end, read as a line feed.
            c = '\n';
            int d = std::getc(f);
            if (d != '\n' && d != EOF) std::ungetc(d, f);
        }
        buf[n++] = static_cast<char>(c);
    }
    if (n == max_bytes && !line_end) {
        // A line end directly after a full piece ends that piece: the next
        // read does not begin with an empty line.
        int c = std::getc(f);
        if (c == '\r') {
            int d = std::getc(f);
            if (d != '\n' && d != EOF) std::ungetc(d, f);
        } else if (c != '\n' && c != EOF) {
            std::ungetc(c, f);
        }
    }
    buf[n] = 0;
    return n;
}

}  // namespace rill
