// The wildcard search behind `match`: `*` (the shortest run after which the
// rest fits), `?` (one character), `[...]` classes with ranges, and `\`
// before a byte that is to be taken literally. Text is Shift-JIS: a lead
// byte and the byte after it are one character wherever the search steps,
// compares literals or compares class members.
#pragma once
#include <cstddef>

namespace rill {

struct WildcardMatch {
    bool found = false;
    size_t start = 0;   // byte offset of the match in the text
    size_t length = 0;  // bytes matched; 0 is a match too
};

// The first part of text that fits pattern (both zero-terminated). Start
// positions are tried character by character up to the terminator; a start
// that reaches the end of the text with pattern left over, a `*` whose rest
// fits nowhere, or a class range with a double-byte bound ends the whole
// search with no match.
WildcardMatch wildcard_search(const char* pattern, const char* text);

}  // namespace rill
