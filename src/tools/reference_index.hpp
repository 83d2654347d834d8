// The hover texts of the language server: for each keyword, built-in and
// system variable, its syntax lines and the paragraph that describes it, as
// the reference gives them (written at build time from docs/reference.md).
#pragma once
#include <cstddef>
#include <string_view>

namespace rill {

struct ReferenceEntry {
    const char* word;    // "mid", "system.err.msg"
    const char* syntax;  // its syntax lines, one a line ("mid TEXT,START,COUNT")
    const char* text;    // the reference's first paragraph about it (Markdown)
};

extern const ReferenceEntry REFERENCE_ENTRIES[];  // sorted by word
extern const size_t REFERENCE_ENTRY_COUNT;

// The entry of word, or nullptr when the reference describes no such word.
const ReferenceEntry* find_reference(std::string_view word);

}  // namespace rill
