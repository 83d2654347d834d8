// The partners of the block statements: the else or endif of a block if,
// the endif of an else, the "_@" of a subroutine head. One forward scan
// finds each, counting the blocks nested between; a statement searches
// its partner once and keeps it in the line's jump cache.
#include "state/handlers.hpp"
#include "state/interpreter.hpp"
#include "expr/expression.hpp"

namespace rill {

bool opens_block(char* text) {
    return std::strncmp(text, "if ", 3) == 0 && find_unquoted(text, " then ") == nullptr;
}

namespace {

// Forward from a position, each line copied into the scan line: the first
// at depth 0 that ends(line, closing) accepts, where closing says whether
// the line closes a block; the lines that open a block (opens) and close
// one counted between. 0 when the end marker comes first.
template <class Ends, class Opens, class Closes>
int32_t scan_forward(Interpreter& in, int32_t from, Ends ends, Opens opens, Closes closes) {
    char* work = in.scan_line.data;
    int depth = 0;
    for (int32_t k = from; k < in.lines.size(); k++) {
        copy_text(work, in.lines.text(k));
        bool closing = closes(work);
        if (depth == 0 && ends(work, closing)) return k;
        if (opens(work)) depth++;
        if (closing) depth--;
        if (static_cast<unsigned char>(work[0]) == 0xFF) return 0;
    }
    return 0;
}

}  // namespace

int32_t find_partner(Interpreter& in, int32_t from, bool with_else) {
    return scan_forward(
        in, from,
        [with_else](const char* t, bool closing) { return closing || (with_else && std::strcmp(t, "else") == 0); },
        [](char* t) { return opens_block(t); }, [](const char* t) { return std::strcmp(t, "endif") == 0; });
}

int32_t find_block_end(Interpreter& in, int32_t from) {
    return scan_forward(
        in, from, [](const char*, bool closing) { return closing; },
        [](const char* t) { return t[0] == '@' && std::strchr(t, '=') == nullptr; },
        [](const char* t) { return std::strcmp(t, "_@") == 0; });
}

int go_to_partner(Interpreter& in, LineHalf& h, int32_t (*find)(Interpreter&, int32_t), int32_t past,
                  const char* error) {
    if (*h.jump != 0) {
        in.pc = *h.jump + past;
        return ACCEPTED;
    }
    int32_t q = find(in, in.pc);
    if (q == 0) {
        raise_error(in, error);
        return NOT_MINE;
    }
    *h.jump = q;
    in.pc = q + past;
    *h.flags |= FLAG_CHECKED;
    return ACCEPTED;
}

}  // namespace rill
