#include "platform/text_file.hpp"

namespace rill {

size_t read_text_piece(std::FILE* f, char* buf, size_t max_bytes) {
    size_t n = 0;
    while (n < max_bytes) {
        int c = std::getc(f);
        if (c == EOF) break;
        if (c == '\r') {
            int d = std::getc(f);
            if (d == '\n')
                c = '\n';
            else if (d != EOF)
                std::ungetc(d, f);
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buf[n] = 0;
    return n;
}

}  // namespace rill
