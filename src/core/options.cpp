#include "core/options.hpp"

#include <cstring>

namespace rill {

const char USAGE[] =
    "usage: rill [OPTIONS] [SCRIPT [ARGUMENTS...]]\n"
    "  With a script file, loads and runs it; args[\"1\"] holds the program path,\n"
    "  args[\"2\"] the script path and the further elements the arguments.\n"
    "  With no argument, starts the interactive calculator (type end to leave).\n"
    "  --check SCRIPT...  read the scripts (and what they import) without running\n"
    "                   them; report mistakes as FILE:LINE: message on standard\n"
    "                   error; exit status 1 if anything was reported\n"
    "  --trace          write each line, before it runs, as FILE:LINE: TEXT on\n"
    "                   standard error\n"
    "  --errors=stderr  error reports as FILE:LINE: MESSAGE (SOURCE) on standard\n"
    "                   error (the same as system.err.output=3)\n"
    "  rill --help     this text\n"
    "  rill --version  the version\n"
    "options:\n"
    "  --encoding=sjis|utf-8  the encoding outside rill (also RILL_ENCODING; the\n"
    "      option wins). Inside, text is always Shift-JIS bytes, so lengths and\n"
    "      positions count Shift-JIS bytes. sjis (the default) reads and writes\n"
    "      bytes as they are; utf-8 converts scripts, args, standard input and\n"
    "      output, fread and fwrite, file names and shell command lines. With no\n"
    "      encoding named, a terminal with a UTF-8 locale is converted, pipes and\n"
    "      files are not, and a script that begins with a UTF-8 byte-order mark\n"
    "      is read as UTF-8.\n"
    "Exit status: 0 when the run ends, errors reported and gone past included;\n"
    "  1 when the script cannot be loaded, an error stops the run (system.err.exit\n"
    "  not 0) or standard output cannot be written; 2 for a malformed option.\n"
    "  A signal that ends rill ends it with that signal (the terminal restored,\n"
    "  output written out); signals ignored by the caller stay ignored.\n";

namespace {

// The value of "--name=value" when word is that option, else nullptr.
const char* option_value(const char* word, const char* name) {
    size_t n = std::strlen(name);
    if (std::strncmp(word, name, n) != 0 || word[n] != '=') return nullptr;
    return word + n + 1;
}

}  // namespace

Options parse_options(int argc, char** argv) {
    Options o;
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
        break;
    }
    if (i < argc) o.script = i;
    if (o.check && o.script == 0 && o.error.empty()) o.error = "--check needs a script";
    return o;
}

}  // namespace rill
