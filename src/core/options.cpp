/*
 * Turns the argument vector into an Options value and holds the version and usage texts.
 * parse_options first settles a lone help or version word, then walks the leading options until a
 * word it doesn't know or "--", and records where the script begins. option_value splits
 * "--name=value" words and read_count checks the call depth. Nothing here prints or exits: a
 * malformed option only leaves a message in error, which the caller has to look at before using
 * the rest.
 */
#include "core/options.hpp"

#include <cstring>

namespace rill {

// A const at namespace scope is local to its file by default; the extern declarations in
// options.hpp give this and USAGE external linkage, so start_prompt can write VERSION.
const char VERSION[] = "0.1.0";

// Adjacent literals join into one string, so each line carries its own \n. The default depth is
// written out by hand: nothing ties it to DEFAULT_CALL_DEPTH.
const char USAGE[] =
    "usage: rill [OPTIONS] [SCRIPT [ARGUMENTS...]]\n"
    "  With a script file, loads and runs it; args[\"1\"] holds the program path,\n"
    "  args[\"2\"] the script path and the further elements the arguments.\n"
    "  With no argument, starts the interactive calculator (type end to leave;\n"
    "  it also ends at the end of standard input: echo 1+2 | rill).\n"
    "  On a terminal the calculator edits lines (arrow keys, Home/End, Ctrl-A/E/K/U/W),\n"
    "  recalls earlier lines with Up/Down and Ctrl-R (kept in $XDG_STATE_HOME/rill/history,\n"
    "  else ~/.local/state/rill/history), completes keywords and names with Tab, shows\n"
    "  the message after ERROR; Ctrl-C clears the line or stops the running statement,\n"
    "  Ctrl-D on an empty line leaves. A script's input on a terminal is edited too.\n"
    "  rill --help     this text\n"
    "  rill --version  the version\n"
    "  rill --check SCRIPT...  reads the scripts (and what they import) and runs\n"
    "      nothing; each mistake it is sure of goes to standard error as\n"
    "      FILE:LINE: message; exit status 1 if it reported anything, else 0.\n"
    "options:\n"
    "  --encoding=sjis|utf-8  the encoding outside rill (also RILL_ENCODING; the\n"
    "      option wins). Inside, text is always Shift-JIS bytes, so lengths and\n"
    "      positions count Shift-JIS bytes. sjis (the default) reads and writes\n"
    "      bytes as they are; utf-8 converts scripts, args, standard input and\n"
    "      output, fread and fwrite, file names and shell command lines. With no\n"
    "      encoding named, a terminal with a UTF-8 locale is converted, pipes and\n"
    "      files are not, and a script that begins with a UTF-8 byte-order mark\n"
    "      is read as UTF-8.\n"
    "  --max-call-depth=N  at most N subroutine calls active at once (default\n"
    "      1000000); the call that would go deeper reports an error naming the\n"
    "      subroutine and stops the run with exit status 1.\n"
    "  --trace  writes each line, before it runs, to standard error as\n"
    "      FILE:LINE: TEXT (the statement as stored); the run is unchanged.\n"
    "  --errors=stderr  error reports go to standard error as\n"
    "      FILE:LINE: MESSAGE (SOURCE): error output mode 3, as\n"
    "      system.err.output=3 selects it; every load keeps it.\n"
    "Exit status: 0 when the run ends, errors reported and gone past included;\n"
    "  1 when the script cannot be loaded, an error stops the run (system.err.exit\n"
    "  not 0, or a call beyond --max-call-depth) or standard output cannot be\n"
    "  written; 2 for a malformed option.\n"
    "  A signal that ends rill ends it with that signal (the terminal restored,\n"
    "  output written out); signals ignored by the caller stay ignored.\n"
    "System variables: system.io.eof is 1 once input has found standard input at\n"
    "  its end; system.shell.status holds the exit status of the last shell\n"
    "  command (128 + N for signal N, -1 when it could not be started).\n";

namespace {

// The value of "--name=value" when word is that option, else nullptr.
const char* option_value(const char* word, const char* name) {
    size_t n = std::strlen(name);
    // Equal first n characters mean word has at least n of them, so word[n] is at worst the
    // terminator. Requiring '=' there keeps "--errorsx=1" from passing as --errors.
    if (std::strncmp(word, name, n) != 0 || word[n] != '=') return nullptr;
    // Points into word itself, so nothing is allocated; "--encoding=" gives an empty string, not
    // nullptr.
    return word + n + 1;
}

// A whole number from 1 to 2^31 - 1 written in decimal digits only.
bool read_count(const char* text, int& out) {
    if (*text == 0) return false;
    long long v = 0;
    for (const char* p = text; *p != 0; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Testing after every digit keeps v below 2^31 before the next multiplication, so a long
        // run of digits can't overflow it. For 2147483648, v goes from 214748364 to 2147483648 and
        // is refused.
        if (v > 2147483647LL) return false;
    }
    if (v < 1) return false;
    // Written only on success, so a refused text leaves the caller's default in place.
    out = static_cast<int>(v);
    return true;
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options o;
    // Only a lone word counts: the loop below has no branch for --help, -h or --version, so beside
    // other words they end the options like a script path.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        o.help = true;
        return o;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        o.version = true;
        return o;
    }
    int i = 1;
    for (; i < argc; i++) {
        const char* w = argv[i];
        if (std::strcmp(w, "--") == 0) {
            // Steps past "--", so the next word is the script even when it looks like an option.
            i++;
            break;
        }
        // Each option is one branch here; a word that is none of them is
        // the script.
        if (const char* v = option_value(w, "--encoding")) {
            if (!encoding_from_name(v, o.encoding))
                o.error = std::string("unknown encoding \"") + v + "\" for --encoding (sjis or utf-8)";
            continue;
        }
        if (std::strcmp(w, "--encoding") == 0) {
            o.error = "--encoding needs a name: --encoding=sjis or --encoding=utf-8";
            continue;
        }
        if (std::strcmp(w, "--check") == 0) {
            o.check = true;
            continue;
        }
        if (std::strcmp(w, "--trace") == 0) {
            o.trace = true;
            continue;
        }
        if (const char* v = option_value(w, "--errors")) {
            if (std::strcmp(v, "stderr") == 0)
                o.errors_to_stderr = true;
            else
                o.error = std::string("unknown --errors value: ") + v + " (known: stderr)";
            continue;
        }
        if (const char* v = option_value(w, "--max-call-depth");
            v != nullptr || std::strcmp(w, "--max-call-depth") == 0) {
            if (v == nullptr || !read_count(v, o.max_call_depth))
                o.error = std::string("--max-call-depth needs a whole number from 1 to 2147483647: ") + w;
            continue;
        }
        break;
    }
    // For "rill --trace a b" the loop stops at i = 2, so script is 2 and "b" is left to the
    // script. As i starts at 1, 0 can stand for no script.
    if (i < argc) o.script = i;
    // An earlier message is kept, since it names the more specific mistake.
    if (o.check && o.script == 0 && o.error.empty()) o.error = "--check needs a script";
    return o;
}

}  // namespace rill
