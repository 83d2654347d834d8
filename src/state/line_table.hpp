// The program in memory: one entry per statement line with its text, the
// dispatch word, two flag bytes, two jump caches, its records and its
// source line number. The caches of the line at position k live in the entry at k + 1
// (the run loop addresses them with the advanced counter); the source line
// number of a line is read at its own position. Beside the records the
// table keeps each line's place (file and first physical line) for the
// messages that name them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "state/line_record.hpp"

namespace rill {

// Where a line of the table came from: the file it was read from (an index
// into the table's file names) and the physical line of that file on which
// its statement begins. Line 0 names no line.
struct SourcePlace {
    uint32_t file = 0;
    int32_t line = 0;
};

// The file name of lines that come from no file: the built-in calculator
// script, position 0 and the end marker.
constexpr const char* BUILT_IN_FILE = "<calculator>";

struct StatementRow;

// What the steady path of a line runs (LineEntry::steady says which member
// holds): the record of its statement, in the caches at k + 1, or the
// statement row whose handler it runs.
union SteadyShortcut {
    void* none = nullptr;
    AssignmentRecord* assignment;
    NextRecord* next;
    IfRecord* block_if;
    CallRecord* call;
    EndSubRecord* end_sub;
    GotoRecord* go_to;
    OneLineIfRecord* one_line_if;
    const StatementRow* row;

    // The member of a record type, for the steps that name their record by
    // type (a kind without one, NoRecord, has none).
    void set(AssignmentRecord* r) { assignment = r; }
    void set(NextRecord* r) { next = r; }
    void set(IfRecord* r) { block_if = r; }
    void set(CallRecord* r) { call = r; }
    void set(EndSubRecord* r) { end_sub = r; }
    void set(GotoRecord* r) { go_to = r; }
    template <class T>
    T* get() const {
        if constexpr (std::is_same_v<T, AssignmentRecord>) return assignment;
        else if constexpr (std::is_same_v<T, NextRecord>) return next;
        else if constexpr (std::is_same_v<T, IfRecord>) return block_if;
        else if constexpr (std::is_same_v<T, CallRecord>) return call;
        else if constexpr (std::is_same_v<T, EndSubRecord>) return end_sub;
        else if constexpr (std::is_same_v<T, GotoRecord>) return go_to;
        else return nullptr;
    }
};

struct LineEntry {
    std::string text;        // statement text as loaded
    int32_t then_jump = 0;   // jump cache of the whole line or then-part
    int32_t else_jump = 0;   // jump cache of the else-part
    uint32_t dispatch = 0;   // code bytes and the two "known not" bits
    uint8_t then_flags = 0;
    uint8_t else_flags = 0;
    // The run loop's own shortcut for this line, kept in the line's own
    // entry (not at k + 1): steady is its steady kind (fast/steady_kinds.hpp;
    // 0: nothing known), shortcut what that kind runs. Set by the run loop
    // once the line has run through its record or its cached handler,
    // cleared whenever the line takes the handler path otherwise (which
    // may replace its records); never set in reference mode.
    uint8_t steady = 0;
    // The miss policy's state (fast/steady_kinds.hpp): while steady is a
    // specialization, budget is the misses it has left; while the line is
    // deoptimized (STEADY_BACKOFF), deopted is the specialization it waits
    // to take again and budget the passes left until then. backoff_shift
    // counts the line's deoptimizations (each doubles the next backoff).
    uint8_t deopted = 0;
    uint8_t backoff_shift = 0;
    uint16_t budget = 0;
    int32_t source_line = 0;
    // Where the steady path goes on after a settled store on this line:
    // past the lines after it that do nothing (see steady).
    int32_t steady_next = 0;
    SteadyShortcut shortcut;
    // The records of the whole line or then-part, of the else-part, and of
    // a one-line if (made on first use).
    std::unique_ptr<LineRecord> records[3];
    // Drops what handlers derived from the line; the dispatch word, flags
    // and jump caches stay.
    void drop_derived() {
        records[0].reset();
        records[1].reset();
        records[2].reset();
    }
};

class LineTable {
public:
    void clear() {
        entries_.clear();
        entries_.shrink_to_fit();
        places_.clear();
        places_.shrink_to_fit();
        files_.clear();
        files_.shrink_to_fit();
    }
    // A line of the built-in script (or position 0, or the end marker): its
    // place is its source line number in no file.
    void append_line(const char* text, int32_t source_line) {
        append_line(text, source_line, SourcePlace{0, source_line});
    }
    void append_line(const char* text, int32_t source_line, SourcePlace place) {
        std::string owned(text);
        LineEntry& e = entries_.emplace_back();
        e.text.swap(owned);
        e.source_line = source_line;
        places_.push_back(place);
    }
    // Names a file the loader is about to read; its lines carry the index.
    uint32_t add_file(const char* name) {
        files_.emplace_back(name);
        return static_cast<uint32_t>(files_.size());
    }
    const char* file_name(uint32_t file) const {
        return file == 0 || file > files_.size() ? BUILT_IN_FILE : files_[file - 1].c_str();
    }
    SourcePlace place(int32_t position) const { return places_[static_cast<size_t>(position)]; }
    void append_end_marker() { append_line("\xFF", -1); }
    int32_t size() const { return static_cast<int32_t>(entries_.size()); }
    bool valid(int64_t position) const { return position >= 0 && position < size(); }
    LineEntry& at(int32_t position) { return entries_[static_cast<size_t>(position)]; }
    // The caches of the line at position (its dispatch word, flags, jump
    // caches and records): kept in the entry after it.
    LineEntry& caches_of(int32_t position) { return entries_[static_cast<size_t>(position) + 1]; }
    const LineEntry& caches_of(int32_t position) const { return entries_[static_cast<size_t>(position) + 1]; }
    static LineEntry* caches_of(LineEntry* line) { return line + 1; }
    static const LineEntry* caches_of(const LineEntry* line) { return line + 1; }
    // The entries in order (valid until lines are appended or cleared).
    LineEntry* entries() { return entries_.data(); }
    const LineEntry& at(int32_t position) const { return entries_[static_cast<size_t>(position)]; }
    const char* text(int32_t position) const { return entries_[static_cast<size_t>(position)].text.c_str(); }

private:
    std::vector<LineEntry> entries_;
    // Beside the entries: the place of each line, and the names of the
    // files read (file index k names files_[k - 1]; 0 is no file).
    std::vector<SourcePlace> places_;
    std::vector<std::string> files_;
};

// Brings one raw line into statement text (out holds MAX_TEXT + 1 bytes):
// leading blanks skipped, blank runs folded, tabs as spaces, the comment and
// the line end dropped, quoted sections copied as written. An unterminated
// quoted section raises an error whose message is the raw line. origin,
// when given (MAX_TEXT + 1 entries), receives the offset in raw of every
// byte written, and after them the offset at which the cleaning stopped
// (the line end, the comment's quote or the terminator).
struct Interpreter;
void clean_line(Interpreter& in, char* out, const char* raw, uint32_t* origin = nullptr);

}  // namespace rill
