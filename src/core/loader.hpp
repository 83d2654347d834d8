// Program entry and the script loader.
#pragma once
#include <cstdint>

#include "core/line_table.hpp"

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
