// Where the text of a stored statement stands in its file. The loader
// cleans each physical line (comments and blank runs go, a UTF-8 file is
// converted) and joins continued lines into one statement; while a map is
// attached it hears of every physical line and keeps, for each byte of each
// statement, the physical line and the column it came from, and the
// comments the cleaning removed. The checker names its findings with it;
// anything else that must point into a file (an editor's server) can too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace rill {

// A point of a file: its 1-based physical line and 1-based column, the
// column counting characters of the line as the file holds it (a
// two-byte Shift-JIS character, or a UTF-8 character of a converted file,
// is one column; a tab is one column).
struct SourcePoint {
    int32_t line = 0;
    int32_t column = 0;
};

class PositionMap {
public:
    // One physical line of a file read: raw as the interpreter holds it
    // (after any conversion), the length of its cleaned text as it joins
    // the statement (trimmed, a continuation mark removed), and for each of
    // those bytes its offset in raw; stop is the
    // raw offset where the cleaning stopped (a comment's quote, the line
    // end or the end of raw).
    void piece(uint32_t file, int32_t line, const char* raw, size_t length, const uint32_t* origin,
               uint32_t stop);
    // The pieces read since the last statement make the statement that
    // was just stored at position (of the line table).
    void statement(int32_t position);
    // The pieces read since the last statement made no statement (an
    // empty line, an import).
    void drop();

    // The point of byte offset of the statement at position; an offset at
    // or past the end gives the point just after its last byte. A position
    // the map does not know gives line 0.
    SourcePoint point(int32_t position, size_t offset) const;
    // The file of the statement at position (0 when unknown).
    uint32_t file(int32_t position) const;

    // The comment of a physical line (the text after its quote), or
    // nullptr when it has none.
    const std::string* comment(uint32_t file, int32_t line) const;
    // True when a physical line holds a comment and no statement text.
    bool comment_only(uint32_t file, int32_t line) const;

private:
    struct Statement {
        uint32_t file = 0;
        std::vector<SourcePoint> points;  // one per byte, then one past the end
    };
    struct Note {
        std::string comment;
        bool text = false;  // the line holds statement text
    };
    Statement pending_;
    std::vector<Statement> statements_;  // by position; empty where unknown
    std::map<std::pair<uint32_t, int32_t>, Note> notes_;
};

}  // namespace rill
