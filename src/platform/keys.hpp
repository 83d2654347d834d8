// The keys a terminal sends as escape sequences, and the two bytes poll
// mode delivers for each instead: the prefix 0xE0 and the key's code, as
// the Windows console's key reader gives them (there F1 to F10 come with
// the prefix 0x00, which no string can hold: here they come with 0xE0 too).
#pragma once
#include <cstddef>

namespace rill {

// The first of the two bytes of every key of the table.
constexpr unsigned char KEY_PREFIX = 0xE0;

// How long poll mode waits, in milliseconds, for the next byte of a
// sequence. A terminal sends a key's sequence in one write, so its bytes
// arrive together; an Escape that no byte follows within this delay is the
// Escape key, delivered as the one byte 0x1B.
constexpr int ESCAPE_DELAY_MS = 50;

// One sequence of the table: the bytes that follow Escape, the key's code,
// and the key's name as the reference gives it.
struct KeySequence {
    const char* after_escape;
    unsigned char code;
    const char* key;
};

extern const KeySequence KEY_SEQUENCES[];
extern const size_t KEY_SEQUENCE_COUNT;

enum class KeyMatch {
    KEY,     // the bytes are a whole sequence of the table: code holds its code
    PREFIX,  // the bytes begin one or more sequences: more must be read
    NONE,    // no sequence of the table begins with the bytes
};

// Matches the n bytes read after an Escape against the table. No sequence
// of the table begins another, so a whole sequence is never a prefix.
KeyMatch match_key(const unsigned char* bytes, size_t n, unsigned char& code);

}  // namespace rill
