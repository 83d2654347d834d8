// Reading files as the original platform's text mode reads them.
#pragma once
#include <cstddef>
#include <cstdio>

namespace rill {

// Reads one piece of a line: up to and including a line feed, at most
// max_bytes bytes, a carriage return directly followed by a line feed read
// as one line feed. buf holds max_bytes + 1 bytes and is terminated.
// Returns the bytes read (0 at the end of the file or on a read error).
size_t read_text_piece(std::FILE* f, char* buf, size_t max_bytes);

}  // namespace rill
