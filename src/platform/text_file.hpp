// Reading files as the original platform's text mode reads them.
#pragma once
#include <cstddef>
#include <cstdio>

namespace rill {

// Reads one piece of a line: up to and including its line end, at most
// max_bytes bytes. A line end is a line feed, a carriage return directly
// followed by a line feed, or a lone carriage return (old Mac files), each
// read as one line feed; a line end directly after a full piece is taken
// with it. buf holds max_bytes + 1 bytes and is terminated. Returns the
// bytes read (0 at the end of the file or on a read error: ferror tells).
size_t read_text_piece(std::FILE* f, char* buf, size_t max_bytes);

}  // namespace rill
