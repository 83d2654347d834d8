/*
 * Turns the words of the command line into an Options value and builds the --help text, both
 * driven by OPTION_TABLE. parse_options walks the words from the left, find_option picks the row a
 * word names, and that row's apply function writes into the Options. A problem travels back as
 * text in o.error, and the first one ends the walk. Rules that involve more than one option are
 * checked after the walk, when the script's position is known. usage_text joins the fixed head,
 * one entry per row and the fixed tail.
 */
#include "core/options.hpp"

#include <sys/stat.h>

#include <cstring>

namespace rill {

// The header's extern declaration, included above, gives this const array external linkage;
// without it a const at namespace scope would be visible in this file alone.
const char VERSION[] = "0.1.0";

namespace {

// Ends with the heading of the options list, because usage_text appends the table's rows directly
// after it.
const char USAGE_HEAD[] =
    "usage: rill [OPTIONS] [SCRIPT [ARGUMENTS...]]\n"
    "  With a script file, loads and runs it; args[\"1\"] holds the program path,\n"
    "  args[\"2\"] the script path and the further elements the arguments.\n"
    "  With no argument, starts the interactive calculator (type end to leave;\n"
    "  it also ends at the end of standard input: echo 1+2 | rill).\n"
    "  On a terminal the calculator edits lines (arrow keys, Home/End,\n"
    "  Ctrl-A/E/K/U/W), recalls earlier lines with Up/Down, searches them with\n"
    "  Ctrl-R (kept in $XDG_STATE_HOME/rill/history, else\n"
    "  ~/.local/state/rill/history, used only as a private file), completes\n"
    "  keywords and names with Tab, shows the message and what went wrong in\n"
    "  words after ERROR; Ctrl-C clears the line or stops the running statement,\n"
    "  Ctrl-D on an empty line leaves. A script's input on a terminal is edited\n"
    "  too.\n"
    "  File names written on Windows work: a name for fread, fwrite, import or load\n"
    "  that does not exist as written is tried with backslashes as separators and\n"
    "  then with a unique match in ASCII letter case (fwrite takes none in a folder\n"
    "  others may write).\n"
    "  fwrite writes where the shell's > would (the kernel judges every link) and\n"
    "  replaces a file only once the new contents are on the disk, keeping its\n"
    "  mode, owner, group, ACL and user extended attributes; the file standard\n"
    "  output or error is on is written through it, after what was printed.\n"
    "  fread of a file beyond 1 GiB or 16777216 lines gives -1. input, fread and\n"
    "  the loader cut a long line before a two-byte character, never inside it.\n"
    "options (before the script; -- ends them; -h is --help when it is the only\n"
    "  word; a word that starts with -- and is no option is the script when it\n"
    "  names a file, else an unknown option):\n";

// Follows the last option row without a separator, so it relies on usage_text having ended that
// row with a newline.
const char USAGE_TAIL[] =
    "Exit status: 0 when the run ends, errors reported and gone past included;\n"
    "  1 when the script cannot be loaded, an error stops the run (system.err.exit\n"
    "  not 0, or a call beyond --max-call-depth or --max-call-memory) or standard\n"
    "  output cannot be written; 2 for a malformed or unknown option, or a\n"
    "  RILL_ENCODING or RILL_SEED that is no encoding or seed.\n"
    "  A signal that ends rill ends it with that signal (the terminal restored,\n"
    "  output written out as far as it is taken without waiting); signals ignored\n"
    "  by the caller stay ignored.\n"
    "System variables: system.io.eof is 1 once input has found standard input at\n"
    "  its end; system.shell.status holds the exit status of the last shell\n"
    "  command (128 + N for signal N, -1 when it could not be started).\n"
    "  In poll mode (system.io.inputblock=0) on a terminal, the cursor keys,\n"
    "  Home, End, Page Up/Down, Insert, Delete and F1-F12 reach input as two\n"
    "  bytes, 0xE0 and the key's code (Up 0xE0 0x48; the reference has them\n"
    "  all); a lone Escape is 0x1B after 50 ms.\n";

// A whole number from 1 to 2^31 - 1 written in decimal digits only.
bool read_count(const char* text, int& out) {
    if (*text == 0) return false;
    long long v = 0;
    for (const char* p = text; *p != 0; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Tested after every digit, so v is at most 2147483647 before the next multiplication and
        // the product fits a long long however long the text is. For 2147483648, v is 214748364
        // before the last digit, then passes the limit and is refused.
        if (v > 2147483647LL) return false;
    }
    // Refuses "0" and "000"; leading zeros before another number do no harm, so "007" gives 7.
    if (v < 1) return false;
    out = static_cast<int>(v);
    return true;
}

void apply_seed(Options& o, const char* v) {
    // seed_given tells a chosen seed of 0 from no seed at all, since o.seed is 0 in both cases.
    if (read_seed(v, o.seed))
        o.seed_given = true;
    else
        o.error = std::string("--seed needs a whole number from 0 to 4294967295: --seed=") + v;
}

// A number of bytes from 1 to 2^62: decimal digits, optionally followed by
// K, M or G (or k, m, g) for 1024, 1024^2 or 1024^3 of them.
bool read_bytes(const char* text, uint64_t& out) {
    constexpr uint64_t MOST = 1ULL << 62;
    // At least one digit must come first: this turns away an empty text, a sign and a bare "K"
    // before the loop, which would accept zero digits.
    if (*text < '0' || *text > '9') return false;
    uint64_t v = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; p++) {
        // Checked before it grows: a 20-digit number would wrap past 2^64.
        if (v > MOST / 10) return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        // The test before the multiplication lets v reach at most 2^62 / 10, so the new value may
        // still pass 2^62 by its last digit. 4611686018427387905 gets through the first test and
        // is stopped here.
        if (v > MOST) return false;
    }
    uint64_t unit = 1;
    if (*p != 0) {
        switch (*p) {
            case 'K': case 'k': unit = 1ULL << 10; break;
            case 'M': case 'm': unit = 1ULL << 20; break;
            case 'G': case 'g': unit = 1ULL << 30; break;
            default: return false;
        }
        // Nothing may follow the unit letter, so "64K" is taken but "64KB" and "64KiB" are not.
        if (p[1] != 0) return false;
    }
    // Divides the limit rather than multiplying v, since v * unit could wrap around. With G the
    // largest v is 2^62 / 2^30 = 4294967296, so 4294967297G is refused. 256M passes and gives 256
    // * 1048576 = 268435456.
    if (v < 1 || v > MOST / unit) return false;
    out = v * unit;
    return true;
}

// The setters that ignore their second parameter serve rows whose value is nullptr. parse_options
// passes them nullptr, so they must not read it.
void apply_help(Options& o, const char*) { o.help = true; }
void apply_version(Options& o, const char*) { o.version = true; }
void apply_check(Options& o, const char*) { o.check = true; }
void apply_trace(Options& o, const char*) { o.trace = true; }
void apply_strict(Options& o, const char*) { o.strict = true; }
void apply_stats(Options& o, const char*) { o.stats = true; }

// Naming text clears the flag rather than leaving it, so the last --format wins: --format=json
// --format=text ends as text. The comparison is exact, so "JSON" is an unknown value.
void apply_format(Options& o, const char* v) {
    if (std::strcmp(v, "json") == 0)
        o.json = true;
    else if (std::strcmp(v, "text") == 0)
        o.json = false;
    else
        o.error = std::string("unknown --format value: ") + v + " (known: text, json)";
}
void apply_lsp(Options& o, const char*) { o.language_server = true; }

void apply_encoding(Options& o, const char* v) {
    // Which names count is decided by encoding_from_name; the message spells out its own list, as
    // do the table's row and its missing text, so a new name has to be added to each of them.
    if (!encoding_from_name(v, o.encoding))
        o.error = std::string("unknown encoding \"") + v + "\" for --encoding (sjis or utf-8)";
}

void apply_errors(Options& o, const char* v) {
    if (std::strcmp(v, "stderr") == 0)
        o.errors_to_stderr = true;
    else
        o.error = std::string("unknown --errors value: ") + v + " (known: stderr)";
}

void apply_max_call_depth(Options& o, const char* v) {
    // read_count writes its result only on success, so a refused value leaves the default depth in
    // place beside the error.
    if (!read_count(v, o.max_call_depth))
        o.error = std::string("--max-call-depth needs a whole number from 1 to 2147483647: --max-call-depth=") + v;
}

void apply_max_call_memory(Options& o, const char* v) {
    if (!read_bytes(v, o.max_call_memory))
        o.error = std::string("--max-call-memory needs a number of bytes from 1 to 2^62, with K, M or G "
                              "for KiB, MiB or GiB: --max-call-memory=") + v;
}

}  // namespace

bool read_seed(const char* text, uint32_t& out) {
    // Needed because 0 is a valid seed: without this test "--seed=" would skip the loop and be
    // taken as seed 0.
    if (*text == 0) return false;
    uint64_t v = 0;
    for (const char* p = text; *p != 0; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*p - '0');
        if (v > 4294967295ULL) return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

// Each row holds name, value shape, help, message for a missing value, and setter. The order of
// rows is the order --help prints them in. A new option needs a row here and an apply function
// above; a non-null value shape is what makes the parser demand "=".
const OptionRow OPTION_TABLE[] = {
    {"--help", nullptr, "this text.\n", nullptr, apply_help},
    {"--version", nullptr, "the program version and the language version.\n", nullptr, apply_version},
    {"--check", nullptr,
     "reads the scripts named after the options (and what they import) and\n"
     "runs nothing; each finding (a mistake, or one of the language's traps\n"
     "such as 8-3-2, which is 7) goes to standard error as\n"
     "FILE:LINE:COLUMN: SEVERITY: MESSAGE [CODE], the severity an error (the\n"
     "run fails or reports an error there) or a warning (it runs, but almost\n"
     "certainly not as meant); docs/checks.md explains every code. A comment\n"
     "' rill: ignore CODE[,CODE] at the end of a line, or alone on the line\n"
     "before it, silences those codes there. Exit status 1 if it reported an\n"
     "error, else 0.\n",
     nullptr, apply_check},
    {"--format", "text|json",
     "with --check: text (the default) as above, or json: one JSON array on\n"
     "standard output of {file, line, column, end_line, end_column,\n"
     "severity, code, message, fix}, fix null or {range, replacement}.\n",
     nullptr, apply_format},
    {"--strict", nullptr, "with --check: warnings give exit status 1 too.\n", nullptr, apply_strict},
    {"--encoding", "sjis|utf-8",
     "the encoding outside rill (also RILL_ENCODING; the option wins).\n"
     "Inside, text is always Shift-JIS bytes, so lengths and positions count\n"
     "Shift-JIS bytes. sjis reads and writes bytes as they are; utf-8\n"
     "converts every script, args, standard input and output, fread and\n"
     "fwrite, file names and shell command lines (a file name that cannot be\n"
     "carried exactly opens nothing). With no encoding named, each script,\n"
     "import and load file is judged on its bytes: one that begins with a\n"
     "byte-order mark, or is UTF-8 whose characters outside comments all have\n"
     "a Shift-JIS form and whose bytes look like UTF-8 rather than Shift-JIS,\n"
     "is read as UTF-8, any other as its bytes (UTF-8 text among them with a\n"
     "warning). The script named on the command line, read as UTF-8, makes\n"
     "every edge UTF-8 as utf-8 does; otherwise a terminal with a UTF-8 locale\n"
     "is converted, pipes and files are not.\n",
     "--encoding needs a name: --encoding=sjis or --encoding=utf-8", apply_encoding},
    {"--max-call-depth", "N",
     "at most N subroutine calls active at once (default 1000000); the call\n"
     "that would go deeper reports an error naming the subroutine and stops\n"
     "the run with exit status 1.\n",
     nullptr, apply_max_call_depth},
    {"--max-call-memory", "BYTES",
     "at most BYTES bytes held by the active calls at once (default 256M;\n"
     "K, M or G after the number for KiB, MiB or GiB): each call holds 16\n"
     "bytes, about 90 for each variable it saves (its result variable and\n"
     "its parameters) and the length of each text it saves. The call that\n"
     "would hold more reports an error naming the subroutine and stops the\n"
     "run with exit status 1.\n",
     nullptr, apply_max_call_memory},
    {"--trace", nullptr,
     "writes each line, before it runs, to standard error as\n"
     "FILE:LINE: TEXT (the statement as stored); the run is unchanged.\n",
     nullptr, apply_trace},
    {"--stats", nullptr,
     "at the end of the run, writes to standard error how often each fast\n"
     "form of a line was taken, missed, given up and taken up again, and\n"
     "the lines of each statement kind that never took one (also\n"
     "RILL_STATS=1); the run is unchanged.\n",
     nullptr, apply_stats},
    {"--errors", "stderr",
     "error reports go to standard error as FILE:LINE: MESSAGE (SOURCE):\n"
     "error output mode 3, as system.err.output=3 selects it; every load\n"
     "keeps it. MESSAGE is the language's code followed by what went wrong\n"
     "in words, with a suggestion where a name is close to a keyword,\n"
     "subroutine or label; the mistakes one code stands for are told apart.\n",
     nullptr, apply_errors},
    {"--seed", "N",
     "rand draws a fixed sequence, from N (0 to 4294967295) by the\n"
     "generator the reference gives, the same on every machine; every load\n"
     "starts it again (also RILL_SEED=N; the option wins). Without it every\n"
     "run and every load draw a sequence of their own.\n",
     nullptr, apply_seed},
    {"--lsp", nullptr,
     "serves editors: a language server (the Language Server Protocol) on\n"
     "standard input and output, with the checker's findings, hover, completion,\n"
     "definitions, references, rename, the outline and folding; it takes no\n"
     "script.\n",
     nullptr, apply_lsp},
};

// Computed here because the header declares the array without a size, so sizeof cannot be applied
// to it in other files.
const size_t OPTION_COUNT = sizeof OPTION_TABLE / sizeof OPTION_TABLE[0];

const OptionRow* find_option(const char* word) {
    for (const OptionRow& row : OPTION_TABLE) {
        size_t n = std::strlen(row.name);
        // The character after the name must end the word or start a value, so "--checker" does not
        // match --check: word[7] is 'r'. The strncmp has to come first, as its match proves that
        // word has at least n characters and word[n] can be read.
        if (std::strncmp(word, row.name, n) == 0 && (word[n] == 0 || word[n] == '=')) return &row;
    }
    return nullptr;
}

std::string usage_text() {
    std::string text = USAGE_HEAD;
    for (const OptionRow& row : OPTION_TABLE) {
        text += "  ";
        text += row.name;
        if (row.value != nullptr) {
            text += '=';
            text += row.value;
        }
        text += '\n';
        // Splits the help at its newlines to indent each line by six spaces, under the option's
        // name, which is indented by two.
        for (const char* p = row.help; *p != 0;) {
            const char* end = std::strchr(p, '\n');
            // A last line without a newline runs to the terminator; p then stops on the terminator
            // below instead of stepping past it.
            if (end == nullptr) end = p + std::strlen(p);
            text += "      ";
            text.append(p, static_cast<size_t>(end - p));
            text += '\n';
            p = *end == '\n' ? end + 1 : end;
        }
    }
    text += USAGE_TAIL;
    return text;
}

namespace {

// Whether word names something that exists, so that a script whose name
// starts with "--" still runs as one.
bool names_a_file(const char* word) {
    struct stat st;
    // Anything stat can reach counts, a directory included; a link whose target is gone does not.
    return ::stat(word, &st) == 0;
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options o;
    // With other words beside it, -h gets no special treatment: it does not start with "--", so
    // the loop below would take it as the script path.
    if (argc == 2 && std::strcmp(argv[1], "-h") == 0) {
        o.help = true;
        return o;
    }
    int i = 1;
    for (; i < argc; i++) {
        const char* w = argv[i];
        if (std::strcmp(w, "--") == 0) {
            // Steps over the "--" itself, so the next word becomes the script even if it looks
            // like an option. When nothing follows, i equals argc and script stays 0.
            i++;
            break;
        }
        // The first word that is no option ends the walk with i on it; later words belong to the
        // script, even those starting with "--".
        if (std::strncmp(w, "--", 2) != 0) break;
        const OptionRow* row = find_option(w);
        if (row == nullptr) {
            // Asked only after the table, so an existing file named "--check" is still read as the
            // option; "--" or a path such as "./--check" reaches it.
            if (names_a_file(w)) break;
            o.error = std::string("unknown option ") + w;
            return o;
        }
        // Points at the terminator or at '=', the two endings find_option accepts.
        const char* eq = w + std::strlen(row->name);
        if (row->value == nullptr && *eq == '=') {
            o.error = std::string(row->name) + " takes no value: " + w;
        } else if (row->value != nullptr && *eq != '=') {
            // The general message is built from the row: a bare --seed gives "--seed needs a
            // value: --seed=N".
            o.error = row->missing != nullptr
                          ? std::string(row->missing)
                          : std::string(row->name) + " needs a value: " + row->name + "=" + row->value;
        } else {
            // The value may be empty, as in "--format=", so each setter that takes one has to
            // judge that case itself.
            row->apply(o, row->value != nullptr ? eq + 1 : nullptr);
        }
        // Options applied before the faulty one stay set, and script is still 0.
        if (!o.error.empty()) return o;
    }
    // Index 0 can stand for no script because the walk starts at 1.
    if (i < argc) o.script = i;
    // --help and --version are exempt, so they can be combined with --check without naming a
    // script.
    if (o.check && o.script == 0 && !o.help && !o.version) o.error = "--check needs a script";
    // Here --help gives no exemption: --help --lsp followed by a script name still reports this
    // error.
    if (o.language_server && o.script != 0 && o.error.empty()) o.error = "--lsp takes no script";
    return o;
}

}  // namespace rill
