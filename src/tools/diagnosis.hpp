// The checker's findings for a text an editor holds, for the language
// server: the script is read from memory, what it imports from disk (or
// from the other texts the editor holds), as a run reads them.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace rill {

struct Interpreter;

struct Diagnosis {
    std::string file;      // the file the finding is in, as the loader names it
    int line = 0;          // 0-based physical line
    int column = 0;        // 0-based, in characters of the line as the file holds it
    int end_line = 0;
    int end_column = 0;
    bool error = true;     // error, else warning
    std::string code;      // the finding's code ("" when it has none)
    std::string message;
};

// Checks the script path whose text is text (UTF-8 or Shift-JIS, as a run
// judges it); imports are opened from base (the importing file's folder
// when base is empty), taking the texts of open first where they name a
// file (open points at the texts, which are not copied).
std::vector<Diagnosis> diagnose_text(Interpreter& in, const std::string& path, const std::string& text,
                                     const std::string& base,
                                     const std::map<std::string, const std::string*>& open = {});

}  // namespace rill
