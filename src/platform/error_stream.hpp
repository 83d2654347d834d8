// Standard error: messages for the person or the tool running rill (traces,
// error reports in the compiler form, the checker's findings). Unbuffered:
// each call is one message, written out whole before the call returns.
#pragma once
#include <cstddef>

namespace rill {

// Writes n bytes to standard error, resuming after interruptions; a failure
// to write is not reported.
void write_error_stream(const char* bytes, size_t n);

}  // namespace rill
