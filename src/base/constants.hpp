// Constants shared by every subsystem: text limits, value kinds and the
// flag bits of the line caches. (The dispatch codes come with the
// statement table, state/statements.hpp.)
#pragma once
#include <cstdint>

namespace rill {

// The most characters a text copy keeps; work buffers hold MAX_TEXT + 1
// bytes, plus one spare byte for the field-list end mark of a split.
constexpr int MAX_TEXT = 8192;
constexpr int TEXT_BUFFER_SIZE = MAX_TEXT + 2;

// Written right after the terminator of a split text to end its field list.
constexpr unsigned char FIELD_END = 0xFF;
// Separates the tokens of a cached postfix form; also the end-marker text.
constexpr unsigned char CACHE_SEPARATOR = 0xFF;
// First byte of the stored text of every string the language makes.
constexpr char STRING_MARK = '"';

// Active subroutine calls allowed at once unless --max-call-depth says
// otherwise: endless recursion ends here instead of exhausting memory.
constexpr int DEFAULT_CALL_DEPTH = 1000000;
// Bytes the active calls may hold at once (their frames and the values
// they saved) unless --max-call-memory says otherwise: 256 MiB, which ends
// an endless recursion of any shape well before it holds 1 GB.
constexpr uint64_t DEFAULT_CALL_MEMORY = 256ULL * 1024 * 1024;

// The most bytes and lines one file read as text may have (a script, an
// import, a file fread reads): generous for any program or data, and a stop
// for an endless source such as /dev/zero. Lines are counted as read, a
// line longer than one read counting once for each piece.
constexpr int64_t MAX_FILE_BYTES = int64_t{1} << 30;
constexpr int64_t MAX_FILE_LINES = 16 * 1024 * 1024;

// Size of the shared buffer numbers are formatted into by get_text.
constexpr int NUMBER_TEXT_SIZE = 32;

// Value kinds.
constexpr int KIND_NUMBER = 1;
constexpr int KIND_STRING = 2;

// Flag byte bits of a line half.
constexpr uint8_t FLAG_CHECKED = 0x80;
constexpr uint8_t FLAG_SIMPLE_1 = 0x40;
constexpr uint8_t FLAG_SIMPLE_2 = 0x20;
constexpr uint8_t FLAG_SIMPLE_3 = 0x10;
constexpr uint8_t FLAG_CALL_MIXED = 0x01;

// Dispatch word bits above the two code bytes.
constexpr uint32_t NOT_ONE_LINE_IF = 0x20000000u;
constexpr uint32_t NOT_EVAL = 0x80000000u;

}  // namespace rill
