// What the language server knows of one script: its physical lines and the
// names written in them (subroutine heads and calls, labels and gotos,
// variables stored and read), its imports, and the blocks an editor folds.
// The text is the editor's UTF-8; ranges are byte offsets in a line.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace rill {

struct SourceRange {
    int line = 0;   // 0-based physical line
    int start = 0;  // byte offset of the first byte in the line
    int end = 0;    // byte offset after the last
};

enum class NameKind {
    SUBROUTINE,  // a head (@NAME) or a call (NAME ARGS at the start of a statement)
    LABEL,       // a label line (NAME:) or a goto's target; the name is written without its colon
    VARIABLE,    // a variable or an array (the name before its key) stored or read
};

struct NameUse {
    NameKind kind;
    std::string name;
    SourceRange range;
    bool definition = false;  // a head, a label line, a store (assignment, for, parameter, input, a built-in's result)
    bool result = false;      // the result variable of a built-in (sqrt 2 stores sqrt)
};

struct ImportLine {
    std::string target;  // the file name as written, without its quotes or brackets
    SourceRange range;   // where the name stands
};

struct FoldRange {
    int start = 0;  // the line that opens the block
    int end = 0;    // the line that closes it
};

struct SourceIndex {
    std::vector<std::string> lines;     // the physical lines, without their line ends
    std::vector<NameUse> names;         // in the order of the text
    std::vector<ImportLine> imports;
    std::vector<FoldRange> folds;
    std::set<std::string> quoted_words;  // name-like words inside string literals, which an eval text could name
    std::set<std::string> computed_arrays;  // arrays indexed somewhere by a key that is no literal
    bool has_eval = false;
};

// Reads text (lines ending in LF, CR LF or a lone CR) into its index.
SourceIndex index_source(std::string_view text);

// Whether word is one of the language's keywords or built-ins.
bool is_language_word(std::string_view word);

// The name-like word around byte offset column of line, and its range;
// empty when there is none.
std::string word_at(const SourceIndex& index, int line, int column, SourceRange& range);

}  // namespace rill
