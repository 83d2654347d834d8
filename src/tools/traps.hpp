// The traps of the language: text that runs, or fails, otherwise than a
// reader who knows other languages expects. The checker hands over the
// statements of a program; each trap found names its bytes, its code and,
// where one is sure, the text that mends it.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/check_codes.hpp"

namespace rill {

struct Interpreter;

// A statement as the run executes it: a whole line, a half of a one-line
// if, or the condition part of a one-line if ("if COND").
struct Piece {
    int32_t position = 0;  // its line in the table
    std::string text;
    size_t base = 0;  // its offset in the line's text
    bool half = false;
    bool condition = false;
};

struct Trap {
    int32_t position = 0;
    size_t from = 0, to = 0;  // bytes of the line's text
    Code code = PRECEDENCE;
    std::string message;
    bool has_fix = false;
    Fix fix;  // bytes of the line's text and their replacement
};

// Finds the traps of a program's statements. labels: the labels and
// subroutine heads the pre-scan makes, by name ("@fib") with their
// position.
void find_traps(Interpreter& in, const std::vector<Piece>& pieces,
                const std::unordered_map<std::string, int32_t>& labels, std::vector<Trap>& out);

}  // namespace rill
