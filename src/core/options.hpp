// The command line: options first, then the script and its arguments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/encoding.hpp"
#include "base/constants.hpp"

namespace rill {

// What the command line asked for. Options are the words before the script
// that start with "--" and are rows of OPTION_TABLE; "--" ends them. A word
// that starts with "--", is no option and names no existing file is an
// unknown option; any other word is the script path.
struct Options {
    bool help = false;            // --help (or -h as the only word)
    bool version = false;         // --version
    int script = 0;               // index in argv of the script; 0: none (the calculator)
    OutsideEncoding encoding = OutsideEncoding::UNNAMED;  // --encoding=sjis|utf-8
    int max_call_depth = DEFAULT_CALL_DEPTH;  // --max-call-depth=N
    uint64_t max_call_memory = DEFAULT_CALL_MEMORY;  // --max-call-memory=BYTES
    bool check = false;           // --check: every word from script on is a script to check
    bool json = false;            // --format=json: the checker's findings as JSON
    bool strict = false;          // --strict: the checker's warnings fail it too
    bool trace = false;           // --trace: each line to standard error before it runs
    bool errors_to_stderr = false;  // --errors=stderr: error output mode 3
    bool seed_given = false;      // --seed=N: rand's sequence starts from N
    uint32_t seed = 0;
    bool stats = false;           // --stats: the run's statistics to standard error at its end
    bool language_server = false;  // --lsp: a language server on standard input and output
    std::string error;            // set when an option was malformed or unknown
};

// One option of the command line. The parser, --help and the tests that
// hold the manual to the options all read this one table.
struct OptionRow {
    const char* name;   // with its two dashes: "--encoding"
    const char* value;  // the shape of its value as --help shows it ("sjis|utf-8"); nullptr: it takes none
    const char* help;   // what --help says of it: lines of at most 72 columns, each ending in '\n'
    const char* missing;  // the message for a bare option that needs a value; nullptr: a general one
    // Applies the option to o; value is the text after '=' (nullptr for an
    // option that takes none). A malformed value leaves its message in o.error.
    void (*apply)(Options& o, const char* value);
};

extern const OptionRow OPTION_TABLE[];
extern const size_t OPTION_COUNT;

// The row of OPTION_TABLE named by word ("--name" or "--name=value"), or
// nullptr when word names no option.
const OptionRow* find_option(const char* word);

// A seed of rand: a whole number from 0 to 4294967295 in decimal digits
// only. False, out untouched, for any other text.
bool read_seed(const char* text, uint32_t& out);

// Reads argv into an Options. Never fails: a malformed or unknown option
// leaves its message in error.
Options parse_options(int argc, char** argv);

// The program's version, as --version and the calculator's hint show it.
extern const char VERSION[];

// The usage text of --help: its fixed lines with every row of OPTION_TABLE.
std::string usage_text();

}  // namespace rill
