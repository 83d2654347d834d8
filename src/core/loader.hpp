// Program entry and the script loader.
#pragma once
#include <cstdint>

#include "state/line_table.hpp"
#include "platform/encoding.hpp"

namespace rill {

struct Interpreter;
class PositionMap;

// Told of the problems the loader meets, when one is set (the checker reads
// scripts this way): a file that cannot be read, an unterminated string.
// While one is set the loader prints nothing itself.
struct LoadWatch {
    virtual ~LoadWatch() = default;
    // what: the loader's message; name: the file it concerns ("" for a
    // problem of the line itself); at: the line (an import line, or line 0
    // for the script named on the command line).
    virtual void problem(const SourcePlace& at, const char* what, const char* name) = 0;
    // A map the loader tells where each statement's bytes came from, or
    // nullptr.
    virtual PositionMap* positions() { return nullptr; }
};

// What one script file's bytes are, judged before anything of it loads.
// The file is given as the loader reads it, piece by piece (each read of at
// most 8191 bytes, its byte-order mark left out), and each UTF-8 character
// is followed as the line cleaner will meet its Shift-JIS form, so that
// what a comment holds (the loader drops it) is told apart from the rest.
class ScriptJudge {
public:
    // One read of the loader: n bytes at piece, the file's read number line.
    void feed(const char* piece, size_t n, int line);
    // The end of the file, after its last read; also the end of a line
    // that a full read took with it (a character cut there is broken).
    void end(int line);

    // Whole UTF-8, with a byte beyond ASCII somewhere: the text the loader
    // warns about when it runs as bytes.
    bool utf8_text() const { return valid_ && non_ascii_; }
    // The first place that keeps the file from being read as UTF-8: a byte
    // that is not UTF-8, or a character outside comments with no Shift-JIS
    // form; NONE when there is none.
    const Flaw& refusal() const { return refusal_; }
    int refusal_line() const { return refusal_line_; }
    // With no encoding named, the file is read as UTF-8: it is UTF-8 that
    // converts whole, its statements hold text beyond ASCII, and the guess
    // says UTF-8 rather than Shift-JIS.
    bool reads_as_utf8() const { return refusal_.kind == Flaw::NONE && kept_non_ascii_ && guess_.utf8(); }

private:
    void character(uint32_t code_point, int line);
    void cleaner_sees(unsigned char b);
    void refuse(const Flaw& f, int line);

    // Where the line cleaner is in the current piece.
    enum class Place : uint8_t { STATEMENT, QUOTED, PROTECTED, DROPPED };
    Place place_ = Place::STATEMENT;
    unsigned char tail_[4];  // a character the end of a full piece cut off
    uint8_t tail_n_ = 0;
    bool valid_ = true, non_ascii_ = false, kept_non_ascii_ = false;
    Flaw refusal_;
    int refusal_line_ = 0;
    EncodingGuess guess_;
};

// The edges of the run become UTF-8, as --encoding=utf-8 makes them:
// arguments, standard input and output, files, file names and the shell.
void use_utf8_edges(Interpreter& in);

// reset_program, load_file, then the end marker. 0 when the whole script
// was loaded, -1 otherwise (the table still ends with the end marker).
int load_program(Interpreter& in, const char* path, const char* outside_path = nullptr);

// Reads one script file into the line table, following imports. 0 or -1:
// the file (or an import) could not be opened or read to its end ("file
// open error : NAME", a directory included), or is beyond the size
// accepted ("file too large : NAME").
// path is a text of the interpreter's; outside_path, when given, is the
// same name as the outside gave it (a command-line word), opened as it is.
int load_file(Interpreter& in, const char* path, int depth = 0, const char* outside_path = nullptr);

// Deepest import nesting accepted.
constexpr int MAX_IMPORT_DEPTH = 64;

}  // namespace rill
