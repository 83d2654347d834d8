// The command line: options first, then the script and its arguments.
#pragma once
#include <string>

#include "platform/encoding.hpp"
#include "base/constants.hpp"

namespace rill {

// What the command line asked for. Options are the words before the script
// that start with "--" and are known; "--" ends them. A word that is not a
// known option is the script path (or, with no script, an error).
struct Options {
    bool help = false;            // --help or -h as the only word
    bool version = false;         // --version as the only word
    int script = 0;               // index in argv of the script; 0: none (the calculator)
    OutsideEncoding encoding = OutsideEncoding::UNNAMED;  // --encoding=sjis|utf-8
    int max_call_depth = DEFAULT_CALL_DEPTH;  // --max-call-depth=N
    bool check = false;           // --check: every word from script on is a script to check
    bool trace = false;           // --trace: each line to standard error before it runs
    bool errors_to_stderr = false;  // --errors=stderr: error output mode 3
    std::string error;            // set when an option was malformed
};

// Reads argv into an Options. Never fails: a malformed option leaves its
// message in error.
Options parse_options(int argc, char** argv);

// The program's version, as --version and the calculator's hint show it.
extern const char VERSION[];

// The usage text of --help.
extern const char USAGE[];

}  // namespace rill
