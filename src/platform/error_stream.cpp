/*
 * Loops on descriptor 2 because one write may take only part of the bytes.
 */
#include "platform/error_stream.hpp"

#include <unistd.h>

#include <cerrno>

namespace rill {

void write_error_stream(const char* bytes, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(2, bytes, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // If 3 of 10 bytes went out, the next write sends the remaining 7.
        bytes += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace rill
